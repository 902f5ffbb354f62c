/*
 * Collects the ids touched by a tree model's signals in sets and turns them into one batch for the
 * store writer. The signal handlers and the public change methods only note ids and start a timer;
 * Flush, run by that timer or called directly, resolves the ids against the model as it is then,
 * builds the batch, empties the sets and submits it. A model reset or layout change overrides the
 * noted nodes: the whole tree is written instead.
 */
#include "store/sessionjournal.h"

#include "store/storewriter.h"

#include <QAbstractItemModel>

TSessionJournal::TSessionJournal(QAbstractItemModel *model, TAccess access, TStoreWriter *writer, QObject *parent)
    : QObject(parent), m_model(model), m_access(std::move(access)), m_writer(writer)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(DelayMs);
    connect(&m_timer, &QTimer::timeout, this, &TSessionJournal::Flush);

    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
                for (int row = first; row <= last; ++row)
                    noteBranch(m_model->index(row, 0, parent));
                // Appending leaves every other sibling where it was.
                if (last + 1 < m_model->rowCount(parent))
                    noteReorder(parent);
                schedule();
            });
    // Handled before the removal, while the rows still have indexes to take ids from. rowCount
    // still counts them too: removing rows 1 to 2 of 5 gives 3 < 5, so siblings follow and need
    // new positions, while removing 3 to 4 gives 5 < 5 and notes no reorder.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                // The branch goes with its root; the siblings after it move up.
                for (int row = first; row <= last; ++row)
                    m_removed.insert(m_access.idOf(m_model->index(row, 0, parent)));
                if (last + 1 < m_model->rowCount(parent))
                    noteReorder(parent);
                schedule();
            });
    // The source is checked before the move, while end still refers to its old rows. The timer is
    // left to rowsMoved, which follows.
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex &source, int, int end) {
                if (end + 1 < m_model->rowCount(source))
                    noteReorder(source);
            });
    connect(model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &source, int start, int end, const QModelIndex &destination, int row) {
                // The signal gives the destination row as counted before the move. Moving rows 1
                // to 2 down to row 5 of the same parent gives count 2 and first 3, so they now lie
                // at 3 to 4; moved up or to another parent, they start at row itself.
                const int count = end - start + 1;
                // Where the moved rows are now.
                const int first = (source == destination && row > end) ? row - count : row;
                noteRows(destination, first, first + count - 1);
                // Within one parent the rows between the old and new place shift as well, even
                // when the moved ones end up last.
                if (source == destination || first + count < m_model->rowCount(destination))
                    noteReorder(destination);
                schedule();
            });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                // The image alone is the node's runtime state (loading,
                // parked): nothing stored changes.
                if (roles == QList<int>{ Qt::DecorationRole })
                    return;
                noteRows(topLeft.parent(), topLeft.row(), bottomRight.row());
                schedule();
            });
    const auto replaced = [this] {
        m_reset = true;
        schedule();
    };
    connect(model, &QAbstractItemModel::modelReset, this, replaced);
    connect(model, &QAbstractItemModel::layoutChanged, this, replaced);
}

// Walks the branch with its own stack rather than by recursion, so a deep tree does not use up the
// call stack.
void TSessionJournal::noteBranch(const QModelIndex &index)
{
    // A new branch is written whole, and one that was removed in this batch
    // and came back (a move made of a removal and an insertion) stays.
    QList<QModelIndex> stack{ index };
    while (!stack.isEmpty()) {
        const QModelIndex node = stack.takeLast();
        const quint64 id = m_access.idOf(node);
        m_dirty.insert(id);
        m_removed.remove(id);
        const int rows = m_model->rowCount(node);
        for (int row = 0; row < rows; ++row)
            stack.append(m_model->index(row, 0, node));
    }
}

void TSessionJournal::noteRows(const QModelIndex &parent, int first, int last)
{
    for (int row = first; row <= last; ++row)
        m_dirty.insert(m_access.idOf(m_model->index(row, 0, parent)));
}

void TSessionJournal::noteReorder(const QModelIndex &parent)
{
    // 0 stands for the root level, so no node may have the id 0.
    m_reorder.insert(parent.isValid() ? m_access.idOf(parent) : 0);
}

void TSessionJournal::schedule()
{
    // Not restarted by later changes: a steady stream of changes is still
    // written every DelayMs.
    if (!m_timer.isActive())
        m_timer.start();
}

void TSessionJournal::SessionChanged()
{
    m_sessionDirty = true;
    schedule();
}

void TSessionJournal::PageTextChanged(quint64 nodeId, const QString &text)
{
    m_pageTexts.insert(nodeId, text);
    schedule();
}

void TSessionJournal::InstanceChanged(quint64 nodeId)
{
    // Without historyOf there is nothing to read at the flush, so no batch is started.
    if (!m_access.historyOf)
        return;
    m_instances.insert(nodeId);
    schedule();
}

void TSessionJournal::noteHistory(TStoreBatch &batch, quint64 id, const QModelIndex &index)
{
    const std::optional<QByteArray> history = m_access.historyOf(index);
    // No value means the history cannot be told now: the batch says nothing of this node. An empty
    // one is different and asks for removal.
    if (!history)
        return;
    if (history->isEmpty())
        batch.removedInstances.append(id);
    else
        batch.instances.append({ id, *history });
}

void TSessionJournal::Flush()
{
    // A direct call may come while the timer runs; stopping it keeps it from firing again for
    // changes already written.
    m_timer.stop();
    TStoreBatch batch;
    if (m_reset) {
        batch.replaceAll = true;
        // Depth first over the whole model, positions as they are.
        QList<QModelIndex> stack;
        // Rows are pushed last to first so that they are popped first to last: a parent is
        // recorded before its children, and siblings in row order.
        for (int row = m_model->rowCount() - 1; row >= 0; --row)
            stack.append(m_model->index(row, 0));
        batch.nodes.reserve(m_model->rowCount());
        while (!stack.isEmpty()) {
            const QModelIndex node = stack.takeLast();
            batch.nodes.append(m_access.recordOf(node));
            // The replaced store keeps no instance: every one is written again.
            if (m_access.historyOf) {
                const std::optional<QByteArray> history = m_access.historyOf(node);
                if (history && !history->isEmpty())
                    batch.instances.append({ batch.nodes.constLast().id, *history });
            }
            for (int row = m_model->rowCount(node) - 1; row >= 0; --row)
                stack.append(m_model->index(row, 0, node));
        }
    } else {
        // This must come before the loop over m_dirty, as noteRows adds the children to that set.
        for (quint64 parentId : std::as_const(m_reorder)) {
            const QModelIndex parent = parentId ? m_access.indexOf(parentId) : QModelIndex();
            // A parent that is gone must be skipped: its invalid index would be read as the root
            // level and rewrite the children there.
            if (parentId && !parent.isValid())
                continue;
            noteRows(parent, 0, m_model->rowCount(parent) - 1);
        }
        batch.nodes.reserve(m_dirty.size());
        for (quint64 id : std::as_const(m_dirty)) {
            const QModelIndex index = m_access.indexOf(id);
            // A node noted and then removed: gone with what is stored below it.
            if (index.isValid())
                batch.nodes.append(m_access.recordOf(index));
            else
                batch.removedBranches.append(id);
        }
        // An id that resolves again belongs to a node that came back under the same id, so its
        // branch is kept.
        for (quint64 id : std::as_const(m_removed)) {
            if (!m_access.indexOf(id).isValid())
                batch.removedBranches.append(id);
        }
    }
    if (m_sessionDirty && SessionSource)
        batch.session = SessionSource();
    // After a reset the histories were already gathered in the walk over the whole tree.
    if (!m_reset) {
        for (quint64 id : std::as_const(m_instances)) {
            // A node that is gone took its instance's row with its branch.
            const QModelIndex index = m_access.indexOf(id);
            if (index.isValid())
                noteHistory(batch, id, index);
        }
    }

    // Texts are kept by id, so a node may have gone since its text was noted; such a text is
    // dropped.
    for (auto it = m_pageTexts.cbegin(); it != m_pageTexts.cend(); ++it) {
        if (m_access.indexOf(it.key()).isValid())
            batch.pageTexts.append({ it.key(), it.value() });
    }

    // After a reset the noted ids are dropped unread, since the full walk covered the nodes that
    // still exist.
    m_dirty.clear();
    m_pageTexts.clear();
    m_reorder.clear();
    m_removed.clear();
    m_reset = false;
    m_sessionDirty = false;
    m_instances.clear();
    if (m_writer)
        m_writer->Submit(std::move(batch));
}
