#pragma once

#include "store/sessionstore.h"

#include <QObject>
#include <QThread>

#include <memory>

// Writes batches to the store on a thread of its own, so that a transaction
// and its sync to disk never hold up the window. The first failed batch stops
// all writing (what follows would build on changes that never arrived) and is
// reported once.
class TStoreWriter : public QObject
{
    Q_OBJECT
public:
    // Takes the open store over; it is used only on the writer's thread from
    // now on.
    explicit TStoreWriter(std::unique_ptr<TSessionStore> store, QObject *parent = nullptr);
    // Writes what was submitted, then closes the store.
    ~TStoreWriter() override;

    // Queues the batch; returns at once.
    void Submit(TStoreBatch batch);
    // Waits until every submitted batch is written or has failed.
    void WaitForWrites();
    // Whether a write has failed (checked after WaitForWrites).
    bool HasFailed() const;

Q_SIGNALS:
    // The first write that failed, with the reason; nothing is written after it.
    void Failed(const QString &reason);

private:
    QThread m_thread;
    QObject *m_worker = nullptr; // lives on m_thread, deleted when it ends
    std::shared_ptr<struct TWriterState> m_state;
};
