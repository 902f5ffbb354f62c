#pragma once

#include <QAbstractListModel>
#include <QHash>

#include <vector>

class TNodeModel;
class TTreeFilter;
class TWebTreeNode;

// The rows a tree view shows, as a flat list: the nodes whose ancestors are
// all expanded, in the tree's order, each with its depth. A view of this list
// lays out a plain list, and a change costs what it shows or hides, never
// the tree's size.
//
// Without a filter the nodes' expanded flags decide what is shown; with a
// filter (tree/treefilter.h) the nodes it shows are shown, each as if
// expanded, and no flag is read or written: the filter is told every change
// of the tree before the rows follow it. The list follows its source step by step:
// rows inserted, removed or moved, a node expanded or collapsed (dataChanged
// with TNodeModel::ExpandedRole), data changed (the one row), a reset.
// Rows leave on the source's rowsAboutToBeRemoved, so no row outlives its
// node. Data, flags and setData go to the source.
//
// Finding a node's row uses a table by node id, kept up to date for the rows
// after an insert or removal, else rebuilt in one pass over the rows at the
// first look-up after a change. Nothing here recurses.
class TShownRows : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        DepthRole = Qt::UserRole + 100, // int, 0 at the top level
        HasChildrenRole,                // bool: the node has children
        ShownExpandedRole,              // bool: the node's children are shown
        WhyRole, // QString: filtered, the page's words around what was found (TTreeFilter::Why)
    };

    explicit TShownRows(QObject *parent = nullptr);
    ~TShownRows() override;

    // The filter, when given, is the list's own to tell and must outlive it
    // or be replaced first.
    void SetSource(TNodeModel *nodes, TTreeFilter *filter = nullptr);
    TNodeModel *Nodes() const { return m_nodes; }
    TTreeFilter *Filter() const { return m_filter; }
    // Gives the filter what the user typed and shows the rows it leaves, in
    // one reset.
    void SetFilterText(const QString &typed);

    TWebTreeNode *NodeOf(const QModelIndex &index) const;
    TWebTreeNode *NodeAt(int row) const { return m_rows[size_t(row)].node; }
    // The node's row, or -1 when it is not shown.
    int RowOf(const TWebTreeNode *node) const;
    QModelIndex IndexOf(const TWebTreeNode *node) const;
    int Depth(int row) const { return m_rows[size_t(row)].depth; }
    bool HasChildren(int row) const;
    // Whether the row's children are shown (the rows below it are deeper).
    bool ShowsChildren(int row) const
    {
        return size_t(row) + 1 < m_rows.size() && m_rows[size_t(row) + 1].depth > m_rows[size_t(row)].depth;
    }
    // The row of the node's parent, -1 at the top level.
    int ParentRow(int row) const;
    // The node's place among its siblings in the source, from 1, and the
    // number of those siblings: how a screen reader counts it.
    int PositionInSet(int row) const;
    int SetSize(int row) const;
    // Whether the rows being removed now stay in the tree, only hidden (a
    // node collapsed, a branch moved below a collapsed node).
    bool Hiding() const { return m_hiding; }

    // QAbstractItemModel.
    QModelIndex index(int row, int column = 0, const QModelIndex &parent = {}) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

private:
    struct TShown
    {
        TWebTreeNode *node;
        int depth;
        // The node's id, beside it: the look-up is built without touching
        // the nodes.
        quint64 id;
    };

    void attach(QAbstractItemModel *source);
    QModelIndex sourceIndex(const TWebTreeNode *node) const;
    TWebTreeNode *sourceNode(const QModelIndex &index) const;
    bool expandedInSource(const TWebTreeNode *node) const;
    // Whether the children of the source's parent are shown (the top level
    // always is).
    bool childrenShown(const QModelIndex &parent) const;
    // The row after the last shown row of the branch at row (its own row
    // when nothing below it is shown).
    int branchEnd(int row) const;
    // The source rows first..last of parent and what is shown below them.
    void collect(const QModelIndex &parent, int first, int last, int depth, std::vector<TShown> &out) const;
    void insertShown(int at, std::vector<TShown> &rows);
    void removeShown(int first, int last);
    void rebuild();
    std::vector<TWebTreeNode *> sourceNodes(const QModelIndex &parent, int first, int last) const;
    // Filtered: a node the filter shows gets its row, and its ancestors
    // theirs; a node neither found nor above a shown row loses it, and so
    // on upwards; branches that arrive or leave.
    void showFound(TWebTreeNode *node);
    void hideUnfound(TWebTreeNode *node);
    void filteredArrived(const std::vector<TWebTreeNode *> &branches);
    void filteredLeaving(const std::vector<TWebTreeNode *> &branches);
    void changed();
    // Keeps the look-up true for the rows from this one on.
    void renumberFrom(size_t from);

    // Source signals.
    void sourceInserted(const QModelIndex &parent, int first, int last);
    void sourceAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void sourceRemoved(const QModelIndex &parent);
    void sourceAboutToBeMoved(const QModelIndex &parent, int first, int last, const QModelIndex &destination,
                              int destinationRow);
    void sourceMoved(const QModelIndex &parent, const QModelIndex &destination);
    void sourceDataChanged(const QModelIndex &first, const QModelIndex &last, const QList<int> &roles);
    // Shows or hides the node's children as its flag says.
    void followExpansion(int row);
    // The parent's arrow may have come or gone.
    void parentChanged(const QModelIndex &parent);

    QAbstractItemModel *m_source = nullptr;
    TNodeModel *m_nodes = nullptr;
    TTreeFilter *m_filter = nullptr;
    std::vector<TShown> m_rows;
    bool m_hiding = false;
    // The flags of every node's row: a view asks for them row by row while
    // it lays the list out, so they are taken once, without a node.
    mutable Qt::ItemFlags m_rowFlags;
    mutable bool m_rowFlagsKnown = false;

    // The look-up: rows by node id while ids are dense, else by node.
    mutable bool m_lookupValid = false;
    mutable std::vector<int> m_rowById;
    mutable QHash<const TWebTreeNode *, int> m_rowByNode;

    // A move under way: the nodes moved, and how the list follows it.
    enum class TMove { None, Rows, Out, In, Filtered };
    TMove m_move = TMove::None;
    std::vector<TWebTreeNode *> m_moving;
    int m_moveFirst = 0;
    int m_moveLast = 0;
    int m_moveTo = 0;
    int m_moveDepth = 0;
};
