// A tree that is being changed survives SIGKILL: a child process changes a
// tree model steadily (with bursts of thousands of nodes) while the journal
// writes it, and is killed at seeded moments. The store it leaves holds
// exactly the tree of one moment at most a second before the kill: never a
// mixture of two, never empty once a batch was written.
//
// A store killed inside a checkpoint is read whole: a child process builds a
// store several times the size of the automatic checkpoint and dies by
// SIGKILL at a chosen write of a chosen checkpoint (the file's first page,
// with its new page count, is written before the file grows). The next open
// reads every committed row and sets nothing aside.
//
// The child is this executable in a mode of its own. It prints "op N T" after
// its N-th change (T: the monotonic clock in ms, the same clock in both
// processes) and "flushed N" when it has just handed a burst's batch to the
// writer. The test replays the same seeded changes to find the moment the
// store holds.

#include "store/sessionjournal.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"
#include "support/storefixture.h"
#include "testtree.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <ctime>

namespace {
// Under the sanitizers the child runs several times slower: the store must
// still hold a tree the child had, never a mixture, but the one-second bound
// is a promise of the ordinary build only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SlowBuild = true;
#else
constexpr bool SlowBuild = false;
#endif

// The system's monotonic clock, which both processes share.
qint64 monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

constexpr int BurstEvery = 700; // changes
constexpr int BurstSize = 2000; // nodes

// Change number n of the seeded sequence: every BurstEvery-th one appends a
// burst of nodes under one node (as F7 on a page of links does).
void change(TTestTree &tree, QRandomGenerator &rng, int n)
{
    if (n % BurstEvery == 0) {
        QStandardItem *parent = tree.make();
        QList<QStandardItem *> children;
        for (int i = 0; i < BurstSize; ++i)
            children.append(tree.make());
        parent->appendRows(children);
        tree.model.appendRow(parent);
        return;
    }
    RandomChange(tree, rng);
}

int childMain(const QString &path, quint32 seed)
{
    auto store = std::make_unique<TSessionStore>();
    TStoredSession restored;
    if (store->Open(path, &restored).status != TStoreOpenResult::Created)
        return 3;
    TStoreWriter writer(std::move(store));
    TTestTree tree;
    TSessionJournal journal(&tree.model, tree.access(), &writer);
    QRandomGenerator rng(seed);
    int n = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        ++n;
        change(tree, rng, n);
        std::printf("op %d %lld\n", n, static_cast<long long>(monotonicMs()));
        if (n % BurstEvery == 0) {
            // The burst's batch goes to the writer now, and takes it a while.
            journal.Flush();
            std::printf("flushed %d\n", n);
        }
        std::fflush(stdout);
    });
    tick.start();
    return QCoreApplication::exec();
}

// A layer over SQLite's own file system that kills the process at a chosen
// write to a database's main file. In WAL mode the main file is written only
// by checkpoints: a run of writes that ends with the file's sync is one
// checkpoint.
namespace killer {
sqlite3_vfs *base = nullptr;
sqlite3_vfs vfs;
sqlite3_io_methods methods;
bool armed = false;
bool closing = false;
int killCheckpoint = 0; // counted from 1 after the store was made; 0: the close's
int killWrite = 0;      // counted from 1; 0: at the sync that ends the checkpoint
int checkpoint = 0;
int write = 0;
bool inCheckpoint = false;
bool closeStarted = false; // the checkpoint under way is the close's

struct TFile
{
    sqlite3_file file;
    sqlite3_file *real;
    bool mainDb;
};

sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<TFile *>(f)->real; }

bool isTarget()
{
    return killCheckpoint == 0 ? closeStarted : (!closeStarted && checkpoint == killCheckpoint);
}

int xWrite(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset)
{
    const int rc = real(f)->pMethods->xWrite(real(f), data, amount, offset);
    if (armed && reinterpret_cast<TFile *>(f)->mainDb) {
        if (!inCheckpoint) {
            inCheckpoint = true;
            closeStarted = closing;
            ++checkpoint;
            write = 0;
        }
        ++write;
        if (isTarget() && write == killWrite)
            ::raise(SIGKILL);
    }
    return rc;
}

int xSync(sqlite3_file *f, int flags)
{
    if (armed && reinterpret_cast<TFile *>(f)->mainDb && inCheckpoint) {
        if (isTarget() && killWrite == 0)
            ::raise(SIGKILL);
        inCheckpoint = false;
    }
    return real(f)->pMethods->xSync(real(f), flags);
}

int xClose(sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); }
int xRead(sqlite3_file *f, void *data, int amount, sqlite3_int64 offset)
{
    return real(f)->pMethods->xRead(real(f), data, amount, offset);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
int xFileSize(sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); }
int xLock(sqlite3_file *f, int lock) { return real(f)->pMethods->xLock(real(f), lock); }
int xUnlock(sqlite3_file *f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); }
int xCheckReservedLock(sqlite3_file *f, int *out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file *f, int op, void *arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int xShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
void xShmBarrier(sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file *f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int xFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int xUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page) { return real(f)->pMethods->xUnfetch(real(f), offset, page); }

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *file = reinterpret_cast<TFile *>(f);
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    file->mainDb = flags & SQLITE_OPEN_MAIN_DB;
    const int rc = base->xOpen(base, name, file->real, flags, outFlags);
    file->file.pMethods = file->real->pMethods ? &methods : nullptr;
    return rc;
}

// Makes the layer SQLite's default.
void install()
{
    base = sqlite3_vfs_find(nullptr);
    vfs = *base;
    vfs.pNext = nullptr;
    vfs.zName = "killer";
    vfs.szOsFile = int(sizeof(TFile)) + base->szOsFile;
    vfs.xOpen = xOpen;
    methods = { 3,        xClose,         xRead,      xWrite,    xTruncate,  xSync,
                xFileSize, xLock,         xUnlock,    xCheckReservedLock,    xFileControl,
                xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap,
                xFetch,   xUnfetch };
    sqlite3_vfs_register(&vfs, 1);
}
} // namespace killer

// The store the checkpoint child builds: CheckpointNodes nodes, written
// CheckpointBatch at a time, each node hung from one made before it.
constexpr int CheckpointNodes = 40000;
constexpr int CheckpointBatch = 250;

TNodeRecord checkpointNode(int i)
{
    TNodeRecord node;
    node.id = quint64(i);
    node.parentId = quint64(i / 7);
    node.position = i % 7;
    node.url = u"https://example.org/%1/"_s.arg(i) + QString(100, QChar(u'a' + i % 26));
    node.title = u"Page %1"_s.arg(i);
    return node;
}

// Prints "begin N" before the batch that ends with node N and "closing"
// before the close; dies as told (see killer), or prints "checkpoints N"
// and ends.
int checkpointChildMain(const QString &path, int checkpoint, int write)
{
    killer::install();
    killer::killCheckpoint = checkpoint;
    killer::killWrite = write;
    TSessionStore store;
    TStoredSession restored;
    if (store.Open(path, &restored).status != TStoreOpenResult::Created)
        return 3;
    killer::armed = true;
    for (int first = 1; first <= CheckpointNodes; first += CheckpointBatch) {
        TStoreBatch batch;
        for (int i = first; i < first + CheckpointBatch; ++i)
            batch.nodes.append(checkpointNode(i));
        std::printf("begin %d\n", first + CheckpointBatch - 1);
        std::fflush(stdout);
        QString error;
        if (!store.Write(batch, &error))
            return 4;
    }
    std::printf("closing\n");
    std::fflush(stdout);
    killer::closing = true;
    store.Close();
    std::printf("checkpoints %d\n", killer::checkpoint);
    std::fflush(stdout);
    return 0;
}

// Whether the file is shorter than the page count in its header says.
bool shorterThanItsHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(100);
    if (header.size() < 100)
        return false;
    const auto be = [&](int at, int bytes) {
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(header[at + i]);
        return value;
    };
    const qint64 pageSize = be(16, 2) == 1 ? 65536 : be(16, 2);
    return be(24, 4) == be(92, 4) && file.size() < pageSize * be(28, 4);
}

} // namespace

class TestDurability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedAnyTime_data();
    void killedAnyTime();
    void killsLandedInsideAWrite();
    void killedInsideACheckpoint_data();
    void killedInsideACheckpoint();

private:
    int m_killsInsideAWrite = 0;
};

void TestDurability::killedAnyTime_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("killAfterOp");    // kill once the child reports this change
    QTest::addColumn<bool>("killAtFlush");   // or at the first "flushed" after it
    QTest::newRow("early, first batches") << 11u << 600 << false;
    QTest::newRow("mid-stream") << 12u << 1100 << false;
    QTest::newRow("late") << 13u << 1650 << false;
    QTest::newRow("right after the first burst was handed over") << 14u << 700 << true;
    QTest::newRow("right after the second burst was handed over") << 15u << 1400 << true;
    QTest::newRow("right after the third burst was handed over") << 16u << 2000 << true;
}

void TestDurability::killedAnyTime()
{
    QFETCH(quint32, seed);
    QFETCH(int, killAfterOp);
    QFETCH(bool, killAtFlush);
    TTempStore temp;
    const QString path = temp.Path();

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QMap<int, qint64> opTime; // change -> when it was made
    QByteArray pending;
    int flushedAt = -1;
    qint64 killTime = -1;
    const auto readLines = [&] {
        pending += child.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).split(' ');
            pending.remove(0, end + 1);
            if (words.value(0) == "op")
                opTime.insert(words.value(1).toInt(), words.value(2).toLongLong());
            else if (words.value(0) == "flushed" && words.value(1).toInt() >= killAfterOp && flushedAt < 0)
                flushedAt = words.value(1).toInt();
        }
        const bool due = killAtFlush ? flushedAt >= 0 : (!opTime.isEmpty() && opTime.lastKey() >= killAfterOp);
        if (due && killTime < 0) {
            ::kill(pid_t(child.processId()), SIGKILL);
            killTime = monotonicMs();
        }
    };
    connect(&child, &QProcess::readyReadStandardOutput, this, readLines);
    QSignalSpy finished(&child, &QProcess::finished);
    child.start(QCoreApplication::applicationFilePath(),
                { u"--durability-child"_s, path, QString::number(seed) });
    QVERIFY(finished.wait(60000));
    readLines();
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY(killTime > 0);

    TStoredSession stored;
    QVERIFY(temp.ReadBack(&stored));
    if (stored.nodes.isEmpty()) {
        QVERIFY2(SlowBuild, "the store is empty");
        return;
    }

    // Replay: the store must hold the tree after some change j, and that
    // tree must have been current less than a second before the kill (it was
    // replaced by change j + 1 at opTime[j + 1], or is the last one).
    TTestTree tree;
    QRandomGenerator rng(seed);
    const int last = opTime.lastKey();
    int held = -1;
    for (int n = 1; n <= last + 2; ++n) {
        change(tree, rng, n);
        if (tree.size() == stored.nodes.size() && tree.records() == stored.nodes)
            held = n;
    }
    QVERIFY2(held > 0, "the store holds no tree the child ever had");
    if (held < last && !SlowBuild) {
        const qint64 age = killTime - opTime.value(held + 1);
        QVERIFY2(age <= 1000, qPrintable(u"the store is %1 ms old"_s.arg(age)));
    }
    if (killAtFlush && held < flushedAt)
        ++m_killsInsideAWrite;
    qInfo("killed after change %d, store holds change %d", last, held);
}

void TestDurability::killsLandedInsideAWrite()
{
    // The burst's batch was handed over and the kill still found it
    // unwritten: the kill hit a batch being written.
    QVERIFY2(m_killsInsideAWrite > 0, "no kill landed inside a batch being written");
}

void TestDurability::killedInsideACheckpoint_data()
{
    QTest::addColumn<int>("checkpoint"); // 0: the one that closing the store runs
    QTest::addColumn<int>("write");      // 0: at the sync after the last write
    QTest::addColumn<bool>("shortFile"); // the kill leaves the file shorter than its header says
    for (int checkpoint : { 1, 2, 0 }) {
        const QString name = checkpoint ? u"checkpoint %1"_s.arg(checkpoint) : u"the close's checkpoint"_s;
        QTest::addRow("%s, its first page written", qPrintable(name)) << checkpoint << 1 << true;
        QTest::addRow("%s, halfway", qPrintable(name)) << checkpoint << 300 << true;
        QTest::addRow("%s, before its sync", qPrintable(name)) << checkpoint << 0 << false;
    }
}

void TestDurability::killedInsideACheckpoint()
{
    QFETCH(int, checkpoint);
    QFETCH(int, write);
    QFETCH(bool, shortFile);
    TTempStore temp;
    const QString path = temp.Path();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                { u"--checkpoint-child"_s, path, QString::number(checkpoint), QString::number(write) });
    QVERIFY(child.waitForFinished(60000));
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    QVERIFY2(child.exitStatus() == QProcess::CrashExit, lines.join(' ').constData());
    // Every batch begun was committed: a checkpoint runs after its commit.
    int committed = 0;
    for (const QByteArray &line : lines) {
        if (line.startsWith("begin "))
            committed = line.mid(6).toInt();
        else if (line == "closing")
            committed = CheckpointNodes;
    }
    QVERIFY(committed > 0);
    QCOMPARE(shorterThanItsHeader(path), shortFile);

    TSessionStore store;
    TStoredSession stored;
    const TStoreOpenResult result = store.Open(path, &stored);
    QVERIFY2(result.status == TStoreOpenResult::Opened, qPrintable(result.message));
    QCOMPARE(stored.nodes.size(), committed);
    std::sort(stored.nodes.begin(), stored.nodes.end(),
              [](const TNodeRecord &a, const TNodeRecord &b) { return a.id < b.id; });
    for (int i = 1; i <= committed; ++i) {
        const TNodeRecord want = checkpointNode(i);
        const TNodeRecord &have = stored.nodes.at(i - 1);
        if (have.id != want.id || have.parentId != want.parentId || have.url != want.url || have.title != want.title)
            QFAIL(qPrintable(u"node %1 is not what was written"_s.arg(i)));
    }
    // And it goes on as a store.
    QString error;
    QVERIFY2(store.Write({ .nodes = { checkpointNode(committed + 1) } }, &error), qPrintable(error));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == u"--durability-child"_s)
        return childMain(args.value(2), args.value(3).toUInt());
    if (args.value(1) == u"--checkpoint-child"_s)
        return checkpointChildMain(args.value(2), args.value(3).toInt(), args.value(4).toInt());
    TestDurability test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_durability.moc"
