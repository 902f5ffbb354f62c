// A tree that is being changed survives SIGKILL: a child process changes a
// tree model steadily (with bursts of thousands of nodes) while the journal
// writes it, and is killed at seeded moments. The store it leaves holds
// exactly the tree of one moment at most a second before the kill: never a
// mixture of two, never empty once a batch was written.
//
// The child is this executable in a mode of its own. It prints "op N T" after
// its N-th change (T: the monotonic clock in ms, the same clock in both
// processes) and "flushed N" when it has just handed a burst's batch to the
// writer. The test replays the same seeded changes to find the moment the
// store holds.

#include "store/sessionjournal.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"
#include "testtree.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <csignal>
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

} // namespace

class TestDurability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedAnyTime_data();
    void killedAnyTime();
    void killsLandedInsideAWrite();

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
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tree.sqlite"_s);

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

    TSessionStore store;
    TStoredSession stored;
    QCOMPARE(store.Open(path, &stored).status, TStoreOpenResult::Opened);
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == u"--durability-child"_s)
        return childMain(args.value(2), args.value(3).toUInt());
    TestDurability test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_durability.moc"
