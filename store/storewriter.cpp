#include "store/storewriter.h"

#include <QMetaObject>

#include <atomic>

// What the writer's thread owns.
struct TWriterState
{
    std::unique_ptr<TSessionStore> store;
    std::atomic<bool> failed = false;
};

TStoreWriter::TStoreWriter(std::unique_ptr<TSessionStore> store, QObject *parent)
    : QObject(parent), m_state(std::make_shared<TWriterState>())
{
    m_state->store = std::move(store);
    m_thread.setObjectName(QStringLiteral("store writer"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

TStoreWriter::~TStoreWriter()
{
    // Queued batches run before the close: the queue keeps its order. This
    // must wait for it: a thread told to quit leaves what is still queued
    // unrun.
    QMetaObject::invokeMethod(m_worker, [state = m_state] { state->store.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void TStoreWriter::Submit(TStoreBatch batch)
{
    if (m_state->failed || batch.isEmpty())
        return;
    QMetaObject::invokeMethod(
            m_worker,
            [this, state = m_state, batch = std::move(batch)] {
                if (state->failed || !state->store)
                    return;
                QString error;
                if (state->store->Write(batch, &error))
                    return;
                state->failed = true;
                // The writer outlives this call (its destructor waits for the
                // thread); the report is posted to it, on the window's thread,
                // and dropped if the writer is gone by then.
                QMetaObject::invokeMethod(this, [this, error] { Q_EMIT Failed(error); },
                                          Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
}

void TStoreWriter::WaitForWrites()
{
    QMetaObject::invokeMethod(m_worker, [] {}, Qt::BlockingQueuedConnection);
}

bool TStoreWriter::HasFailed() const
{
    return m_state->failed;
}
