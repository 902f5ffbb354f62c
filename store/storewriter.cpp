#include "store/storewriter.h"

#include <QMetaObject>
#include <QSet>
#include <QTimer>

#include <atomic>

// What the writer's thread owns.
struct TWriterState
{
    std::unique_ptr<TSessionStore> store;
    // The batches not written yet, in the order they came; more than one
    // only while writes fail.
    QList<TStoreBatch> unsaved;
    QTimer *retry = nullptr; // on the writer's thread
    std::atomic<bool> failing = false;
};

namespace {

// Adds the batch to those that wait, and drops what it makes moot, so that
// what waits through a long stretch of failed writes stays about the size of
// what changed: a replaced tree makes every earlier node and instance moot;
// a later session row, a later history or removal of a node's instance, and
// a later text of a node's page, is written over the earlier one whatever
// comes between. Nodes are kept as
// they came: a removed branch takes what is stored below it at that moment,
// so a node written before a removal and one written after it are not the
// same change.
void queue(QList<TStoreBatch> &unsaved, TStoreBatch batch)
{
    // A later text of a node's page replaces the earlier one.
    QSet<quint64> texts;
    for (const TPageTextRecord &page : std::as_const(batch.pageTexts))
        texts.insert(page.nodeId);
    if (batch.replaceAll) {
        for (auto it = unsaved.crbegin(); !batch.session && it != unsaved.crend(); ++it)
            batch.session = it->session;
        // The replaced tree keeps the texts of the nodes it still has: the
        // earlier texts that wait go along, before the batch's own.
        QList<TPageTextRecord> earlierTexts;
        for (const TStoreBatch &earlier : std::as_const(unsaved)) {
            for (const TPageTextRecord &page : earlier.pageTexts) {
                if (!texts.contains(page.nodeId))
                    earlierTexts.append(page);
            }
        }
        batch.pageTexts = earlierTexts + batch.pageTexts;
        unsaved.clear();
    } else if (!unsaved.isEmpty()) {
        QSet<quint64> instances;
        for (const TInstanceRecord &instance : std::as_const(batch.instances))
            instances.insert(instance.nodeId);
        for (quint64 id : std::as_const(batch.removedInstances))
            instances.insert(id);
        for (TStoreBatch &earlier : unsaved) {
            if (batch.session)
                earlier.session.reset();
            if (!texts.isEmpty())
                earlier.pageTexts.removeIf([&](const TPageTextRecord &page) { return texts.contains(page.nodeId); });
            if (!instances.isEmpty()) {
                earlier.instances.removeIf(
                        [&](const TInstanceRecord &instance) { return instances.contains(instance.nodeId); });
                earlier.removedInstances.removeIf([&](quint64 id) { return instances.contains(id); });
            }
        }
        unsaved.removeIf([](const TStoreBatch &earlier) { return earlier.isEmpty(); });
    }
    unsaved.append(std::move(batch));
}

// Writes what waits, on the writer's thread, and tells the writer when
// writing starts to fail and when it works again. The writer outlives the
// thread (its destructor waits for it); a report is posted to it, on the
// window's thread, and dropped if the writer is gone by then.
void writeUnsaved(TStoreWriter *writer, TWriterState &state)
{
    if (state.unsaved.isEmpty() || !state.store)
        return;
    QString error;
    if (state.store->Write(std::span<const TStoreBatch>(state.unsaved.constData(), size_t(state.unsaved.size())),
                           &error)) {
        state.unsaved.clear();
        if (state.failing.exchange(false)) {
            state.retry->stop();
            QMetaObject::invokeMethod(writer, [writer] { Q_EMIT writer->Recovered(); }, Qt::QueuedConnection);
        }
        return;
    }
    if (!state.failing.exchange(true)) {
        state.retry->start();
        QMetaObject::invokeMethod(writer, [writer, error] { Q_EMIT writer->Failed(error); }, Qt::QueuedConnection);
    }
}

} // namespace

TStoreWriter::TStoreWriter(std::unique_ptr<TSessionStore> store, QObject *parent)
    : QObject(parent), m_path(store ? store->Path() : QString()), m_state(std::make_shared<TWriterState>())
{
    m_state->store = std::move(store);
    m_thread.setObjectName(QStringLiteral("store writer"));
    m_worker = new QObject;
    // Made here and moved with the worker: it runs on the writer's thread.
    auto *retry = new QTimer(m_worker);
    retry->setInterval(RetryMs);
    connect(retry, &QTimer::timeout, m_worker, [this, state = m_state.get()] { writeUnsaved(this, *state); });
    m_state->retry = retry;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

TStoreWriter::~TStoreWriter()
{
    // Queued batches run before the close: the queue keeps its order. This
    // must wait for it: a thread told to quit leaves what is still queued
    // unrun.
    QMetaObject::invokeMethod(
            m_worker,
            [this, state = m_state] {
                state->retry->stop();
                // The last try for changes that wait.
                writeUnsaved(this, *state);
                if (!state->unsaved.isEmpty())
                    qWarning("The last changes to the tree could not be saved.");
                state->store.reset();
            },
            Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void TStoreWriter::Submit(TStoreBatch batch)
{
    if (batch.isEmpty())
        return;
    QMetaObject::invokeMethod(
            m_worker,
            [this, state = m_state, batch = std::move(batch)]() mutable {
                queue(state->unsaved, std::move(batch));
                // While writes fail, a change waits for the next try: the
                // batches that wait are written together or not at all.
                if (!state->failing)
                    writeUnsaved(this, *state);
            },
            Qt::QueuedConnection);
}

void TStoreWriter::WaitForWrites()
{
    QMetaObject::invokeMethod(m_worker, [] {}, Qt::BlockingQueuedConnection);
}

bool TStoreWriter::HasFailed() const
{
    return m_state->failing;
}
