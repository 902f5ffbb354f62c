#pragma once

#include <QHash>

#include <vector>

// A value for each node id, for passes over the whole tree. Ids are counted
// from 1 and never reused: while the tree holds most of the ids ever given,
// a plain array by id is the fastest table. A restored tree may hold ids far
// apart (any up to MaxNodeId is taken), and an array by id would then cost
// what the largest id says, not what the tree holds; past a density limit
// the table is a hash. Ids not set read as T().
template<typename T>
class TNodeIdTable
{
public:
    // Forgets every value and chooses the table for a tree whose next id is
    // nextId and which holds nodes nodes: the same limit as the shown rows'
    // look-up (tree/shownrows.h).
    void Reset(quint64 nextId, qsizetype nodes)
    {
        m_sparse.clear();
        m_dense.clear();
        m_isDense = nextId <= 4 * quint64(nodes) + 4096;
        if (m_isDense)
            m_dense.assign(size_t(nextId), T());
    }
    // Forgets every value.
    void Clear()
    {
        m_sparse.clear();
        m_dense.clear();
        m_isDense = true;
    }

    T Value(quint64 id) const
    {
        if (m_isDense)
            return id < m_dense.size() ? m_dense[size_t(id)] : T();
        return m_sparse.value(id);
    }
    // The value of id, made T() when it was not set. Valid until the next
    // call that sets an id.
    T &operator[](quint64 id)
    {
        if (m_isDense) {
            if (id < m_dense.size())
                return m_dense[size_t(id)];
            // A node made after the reset: new ids follow the largest, so
            // the array grows by a few. An id far beyond it turns the table
            // into a hash rather than the array into its size.
            if (id - m_dense.size() < m_dense.size() + 4096) {
                m_dense.resize(size_t(id) + 1, T());
                return m_dense[size_t(id)];
            }
            toSparse();
        }
        return m_sparse[id];
    }

private:
    void toSparse()
    {
        for (size_t id = 0; id < m_dense.size(); ++id) {
            if (m_dense[id] != T())
                m_sparse.insert(quint64(id), m_dense[id]);
        }
        m_dense.clear();
        m_dense.shrink_to_fit();
        m_isDense = false;
    }

    bool m_isDense = true;
    std::vector<T> m_dense;
    QHash<quint64, T> m_sparse;
};
