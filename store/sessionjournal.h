#pragma once

#include "store/sessionstore.h"

#include <QHash>
#include <QModelIndex>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>

class QAbstractItemModel;
class TStoreWriter;

// Follows a tree model's change signals and keeps the store in step with it.
// Stored positions are kept equal to the rows: a change that moves siblings
// (an insertion, removal or move other than at the end) rewrites that
// parent's children, so that an append never needs to.
// A change only notes which nodes it touched (O(1) each, a new branch O(its
// size)); at most DelayMs after the first change of a batch the noted nodes
// are read from the model and handed to the writer as one transaction.
class TSessionJournal : public QObject
{
    Q_OBJECT
public:
    static constexpr int DelayMs = 500;

    // How the journal reads the model: a node's id, the index of an id (an
    // invalid one for a node that is gone), a node's record and the history
    // of the browser instance kept for a node: empty for none, no value when
    // it cannot be told now (an instance that has not shown a page yet) and
    // the stored one stays. Without historyOf no instance is kept.
    struct TAccess
    {
        std::function<quint64(const QModelIndex &)> idOf;
        std::function<QModelIndex(quint64)> indexOf;
        std::function<TNodeRecord(const QModelIndex &)> recordOf;
        std::function<std::optional<QByteArray>(const QModelIndex &)> historyOf = {};
    };

    TSessionJournal(QAbstractItemModel *model, TAccess access, TStoreWriter *writer, QObject *parent = nullptr);

    // The window's state, read when a batch is written after
    // SessionChanged().
    std::function<TSessionState()> SessionSource;
    // The selection, the current node, the geometry or a pane changed.
    void SessionChanged();
    // The history of the browser instance kept for a node may have changed
    // (it committed a navigation, it came or went, the node's saved history
    // changed): it is read through historyOf when the batch is written, so a
    // page that commits ten times within a batch costs one read. A node
    // removed takes its instance with it without a note.
    void InstanceChanged(quint64 nodeId);

    // The visible text of the node's page (empty: forget it), written with
    // the next batch; a later text of the same node replaces one that waits,
    // and a node removed meanwhile keeps none.
    void PageTextChanged(quint64 nodeId, const QString &text);
    // Writes what is noted now instead of at the timer.
    void Flush();
    // Whether changes wait for the timer.
    bool Pending() const { return m_timer.isActive(); }

private:
    void noteBranch(const QModelIndex &index);
    void noteRows(const QModelIndex &parent, int first, int last);
    void noteReorder(const QModelIndex &parent);
    void schedule();
    // Adds the node's instance, or its removal, to the batch.
    void noteHistory(TStoreBatch &batch, quint64 id, const QModelIndex &index);

    QAbstractItemModel *m_model;
    TAccess m_access;
    TStoreWriter *m_writer;
    QTimer m_timer;

    QSet<quint64> m_dirty;   // nodes to write whole
    QSet<quint64> m_reorder; // parents (0: the root level) whose children's positions changed
    QSet<quint64> m_removed; // roots of removed branches
    bool m_reset = false;    // the whole tree was replaced
    bool m_sessionDirty = false;
    QSet<quint64> m_instances; // nodes whose instance's history is read at the batch
    QHash<quint64, QString> m_pageTexts; // texts of nodes' pages, the latest each
};
