#pragma once

#include "store/sessionstore.h"

#include <QObject>
#include <QThread>

#include <memory>

// Writes batches to the store on a thread of its own, so that a transaction
// and its sync to disk never hold up the window. A batch that cannot be
// written (a full disk, a store that another program holds) is kept with
// every batch after it: they are written together, in order and in one
// transaction, every RetryMs, and once more when the writer goes. Until then
// nothing is lost that the window still has. What waits is kept about the
// size of what changed: a replaced tree drops every earlier batch (keeping
// the last session row), and a later session row or instance history drops
// the earlier one; node records are kept as they came.
class TStoreWriter : public QObject
{
    Q_OBJECT
public:
    static constexpr int RetryMs = 3000;

    // Takes the open store over; it is used only on the writer's thread from
    // now on.
    explicit TStoreWriter(std::unique_ptr<TSessionStore> store, QObject *parent = nullptr);
    // Writes what was submitted, then closes the store.
    ~TStoreWriter() override;

    // Queues the batch; returns at once.
    void Submit(TStoreBatch batch);
    // Waits until every submitted batch is written or waits unwritten.
    void WaitForWrites();
    // Whether changes wait unwritten (checked after WaitForWrites).
    bool HasFailed() const;
    // The store's file, for readers of their own (the page-text search).
    const QString &StorePath() const { return m_path; }

Q_SIGNALS:
    // A write failed, with the reason: changes wait unwritten from now on.
    // Said once, until the store is written again.
    void Failed(const QString &reason);
    // The changes that waited are written: the store holds the tree again.
    void Recovered();

private:
    QString m_path;
    QThread m_thread;
    QObject *m_worker = nullptr; // lives on m_thread, deleted when it ends
    std::shared_ptr<struct TWriterState> m_state;
};
