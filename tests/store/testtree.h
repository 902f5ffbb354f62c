#pragma once

// A tree model for the store's tests: a QStandardItemModel whose items carry
// ids, with the journal's access to it and the tree as the store gives it
// back.

#include "store/sessionjournal.h"

#include <QHash>
#include <QRandomGenerator>
#include <QStandardItemModel>

using namespace Qt::StringLiterals;

constexpr int IdRole = Qt::UserRole + 1;

// A tree model whose items carry ids, as the window's model does.
class TTestTree
{
public:
    QStandardItemModel model;

    // Keeps the id index in step with the model: O(1) lookups and picks,
    // whatever the size of the tree.
    TTestTree()
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this](const QModelIndex &parent, int first, int last) {
                             for (int row = first; row <= last; ++row)
                                 forBranch(itemAt(parent)->child(row), [this](QStandardItem *item) {
                                     const quint64 id = item->data(IdRole).toULongLong();
                                     m_byId.insert(id, item);
                                     m_ids.append(id);
                                 });
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, &model,
                         [this](const QModelIndex &parent, int first, int last) {
                             for (int row = first; row <= last; ++row)
                                 forBranch(itemAt(parent)->child(row), [this](QStandardItem *item) {
                                     m_byId.remove(item->data(IdRole).toULongLong());
                                 });
                         });
    }
    qsizetype size() const { return m_byId.size(); }
    // A node picked by rng, or none in an empty tree.
    QStandardItem *pick(QRandomGenerator &rng)
    {
        while (!m_ids.isEmpty()) {
            const qsizetype at = rng.bounded(int(m_ids.size()));
            if (QStandardItem *item = m_byId.value(m_ids.at(at)))
                return item;
            // A removed node: its slot goes to the last one.
            m_ids[at] = m_ids.last();
            m_ids.removeLast();
        }
        return nullptr;
    }

    TSessionJournal::TAccess access()
    {
        return { [](const QModelIndex &index) { return index.data(IdRole).toULongLong(); },
                 [this](quint64 id) { return indexOf(id); },
                 [](const QModelIndex &index) {
                     TNodeRecord r;
                     r.id = index.data(IdRole).toULongLong();
                     r.parentId = index.parent().data(IdRole).toULongLong();
                     r.position = index.row();
                     r.url = index.data().toString();
                     return r;
                 } };
    }
    QModelIndex indexOf(quint64 id) const
    {
        QStandardItem *item = m_byId.value(id);
        return item ? item->index() : QModelIndex();
    }
    QStandardItem *make()
    {
        auto *item = new QStandardItem(u"https://example.org/%1"_s.arg(m_next));
        item->setData(m_next++, IdRole);
        return item;
    }
    QList<QStandardItem *> all() const
    {
        QList<QStandardItem *> items;
        QList<QStandardItem *> stack{ model.invisibleRootItem() };
        while (!stack.isEmpty()) {
            QStandardItem *item = stack.takeLast();
            for (int row = 0; row < item->rowCount(); ++row) {
                items.append(item->child(row));
                stack.append(item->child(row));
            }
        }
        return items;
    }
    // The tree as the store gives it back: depth first.
    QList<TNodeRecord> records() const
    {
        QList<TNodeRecord> result;
        QList<QModelIndex> stack;
        for (int row = model.rowCount() - 1; row >= 0; --row)
            stack.append(model.index(row, 0));
        while (!stack.isEmpty()) {
            const QModelIndex index = stack.takeLast();
            TNodeRecord r;
            r.id = index.data(IdRole).toULongLong();
            r.parentId = index.parent().data(IdRole).toULongLong();
            r.position = index.row();
            r.url = index.data().toString();
            result.append(r);
            for (int row = model.rowCount(index) - 1; row >= 0; --row)
                stack.append(model.index(row, 0, index));
        }
        return result;
    }

private:
    QStandardItem *itemAt(const QModelIndex &index) const
    {
        return index.isValid() ? model.itemFromIndex(index) : model.invisibleRootItem();
    }
    template<typename Visit>
    static void forBranch(QStandardItem *top, Visit visit)
    {
        QList<QStandardItem *> stack{ top };
        while (!stack.isEmpty()) {
            QStandardItem *item = stack.takeLast();
            visit(item);
            for (int row = 0; row < item->rowCount(); ++row)
                stack.append(item->child(row));
        }
    }

    quint64 m_next = 1;
    QHash<quint64, QStandardItem *> m_byId;
    QList<quint64> m_ids; // for picking; may still hold removed ids
};

// One change of the tree picked by rng: an append, an insertion among
// siblings, a removal, a move (taken out and put in elsewhere) or an edit.
inline void RandomChange(TTestTree &tree, QRandomGenerator &rng)
{
    QStandardItem *picked = tree.pick(rng);
    QStandardItem *some = picked ? picked : tree.model.invisibleRootItem();
    switch (rng.bounded(6)) {
    case 0: // append
    case 1:
        (rng.bounded(4) == 0 ? tree.model.invisibleRootItem() : some)->appendRow(tree.make());
        break;
    case 2: { // insert among the siblings
        QStandardItem *parent = some->parent() ? some->parent() : tree.model.invisibleRootItem();
        parent->insertRow(rng.bounded(parent->rowCount() + 1), tree.make());
        break;
    }
    case 3: // remove a branch
        if (picked)
            (some->parent() ? some->parent() : tree.model.invisibleRootItem())->removeRow(some->row());
        break;
    case 4: { // move a branch: taken out and put in elsewhere
        if (!picked)
            break;
        QStandardItem *from = some->parent() ? some->parent() : tree.model.invisibleRootItem();
        const QList<QStandardItem *> branch = from->takeRow(some->row());
        // The branch is out of the tree now: it cannot be picked as its own
        // new parent.
        QStandardItem *other = rng.bounded(3) == 0 ? nullptr : tree.pick(rng);
        QStandardItem *to = other ? other : tree.model.invisibleRootItem();
        to->insertRow(rng.bounded(to->rowCount() + 1), branch);
        break;
    }
    case 5: // edit
        if (picked)
            some->setText(some->text() + u"#"_s);
        break;
    }
}
