// The tree's store: what is written comes back in tree order, a batch is one
// transaction, an unreadable file is moved aside untouched, and a store that
// can no longer be written says so once.

#include "store/sessionstore.h"
#include "store/storewriter.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

TNodeRecord node(quint64 id, quint64 parent, int position, const QString &url = {})
{
    TNodeRecord n;
    n.id = id;
    n.parentId = parent;
    n.position = position;
    n.url = url.isEmpty() ? u"https://example.org/%1"_s.arg(id) : url;
    n.title = u"Page %1"_s.arg(id);
    return n;
}

QList<quint64> ids(const QList<TNodeRecord> &nodes)
{
    QList<quint64> result;
    for (const TNodeRecord &n : nodes)
        result.append(n.id);
    return result;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Runs SQL on a store file from outside the program, as another tool would.
void runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    const QString text = message ? QString::fromUtf8(message) : QString();
    sqlite3_free(message);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(text));
}

} // namespace

class TestSessionStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void roundTrip();
    void batches_data();
    void batches();
    void treeOrder_data();
    void treeOrder();
    void instanceRows_data();
    void instanceRows();
    void badFiles_data();
    void badFiles();
    void folderCannotBeMade();
    void fullDiskStopsWritingAndSaysSoOnce();
    void writerWritesEverythingBeforeItGoes();

private:
    QString storePath() const { return m_dir->filePath(u"tree.sqlite"_s); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSessionStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSessionStore::roundTrip()
{
    TStoredSession restored;
    {
        TSessionStore store;
        QCOMPARE(store.Open(storePath(), &restored).status, TStoreOpenResult::Created);
        QVERIFY(restored.nodes.isEmpty());
        TStoreBatch batch;
        // Written out of order and with gaps in the positions.
        TNodeRecord child = node(7, 3, 5);
        child.customCaption = u"Mine ✓"_s;
        child.iconIndex = 12;
        child.unread = true;
        TNodeRecord root = node(3, 0, 0);
        root.expanded = true;
        batch.nodes = { child, node(9, 3, 2), node(4, 0, 1), root };
        TSessionState session;
        session.currentId = 7;
        session.selectedId = 9;
        session.geometry = QByteArray("\x01\x00geometry", 10);
        session.windowState = 2;
        session.panes = TSessionState::TreePane | TSessionState::StatusPane;
        session.splitter = "splitter";
        batch.session = session;
        batch.instances = { { 7, QByteArray("\x00history", 8) } };
        QString error;
        QVERIFY2(store.Write(batch, &error), qPrintable(error));
    }
    TSessionStore store;
    QCOMPARE(store.Open(storePath(), &restored).status, TStoreOpenResult::Opened);
    QCOMPARE(ids(restored.nodes), QList<quint64>({ 3, 9, 7, 4 }));
    TNodeRecord child = node(7, 3, 1);
    child.customCaption = u"Mine ✓"_s;
    child.iconIndex = 12;
    child.unread = true;
    QCOMPARE(restored.nodes.at(2), child);
    QVERIFY(restored.nodes.at(0).expanded);
    QCOMPARE(restored.nodes.at(3).position, 1);
    QCOMPARE(restored.session.currentId, 7u);
    QCOMPARE(restored.session.selectedId, 9u);
    QCOMPARE(restored.session.geometry, QByteArray("\x01\x00geometry", 10));
    QCOMPARE(restored.session.windowState, 2);
    QCOMPARE(restored.session.panes, TSessionState::TreePane | TSessionState::StatusPane);
    QCOMPARE(restored.session.splitter, QByteArray("splitter"));
    QCOMPARE(restored.instances, QList<TInstanceRecord>({ { 7, QByteArray("\x00history", 8) } }));
}

void TestSessionStore::batches_data()
{
    QTest::addColumn<QList<TStoreBatch>>("batches");
    QTest::addColumn<QList<quint64>>("expected"); // ids in tree order
    QTest::addColumn<QList<quint64>>("instances");

    // The stored tree before each row's batches: 1 (2 (3), 4), 5; an
    // instance on 3 and on 5.
    const TStoreBatch remove1{ .removedBranches = { 1 } };
    QTest::newRow("removed branch goes with all below it") << QList<TStoreBatch>{ remove1 }
                                                          << QList<quint64>{ 5 } << QList<quint64>{ 5 };
    TStoreBatch moveOut{ .nodes = { node(3, 5, 0) }, .removedBranches = { 1 } };
    QTest::newRow("node moved out of a branch removed in the same batch stays")
            << QList<TStoreBatch>{ moveOut } << QList<quint64>{ 5, 3 } << QList<quint64>{ 3, 5 };
    TStoreBatch moveIn{ .nodes = { node(5, 2, 1) } };
    QTest::newRow("node moved into a branch removed later goes with it")
            << QList<TStoreBatch>{ moveIn, remove1 } << QList<quint64>{} << QList<quint64>{};
    TStoreBatch replace{ .replaceAll = true, .nodes = { node(10, 0, 0), node(11, 10, 0) } };
    QTest::newRow("a replaced tree leaves nothing of the old one")
            << QList<TStoreBatch>{ replace } << QList<quint64>{ 10, 11 } << QList<quint64>{};
    TStoreBatch edit{ .nodes = { node(4, 5, 0) }, .removedInstances = { 3 } };
    QTest::newRow("a rewritten node replaces its row")
            << QList<TStoreBatch>{ edit } << QList<quint64>{ 1, 2, 3, 5, 4 } << QList<quint64>{ 5 };
}

void TestSessionStore::batches()
{
    QFETCH(QList<TStoreBatch>, batches);
    QFETCH(QList<quint64>, expected);
    QFETCH(QList<quint64>, instances);
    TStoredSession restored;
    {
        TSessionStore store;
        QCOMPARE(store.Open(storePath(), &restored).status, TStoreOpenResult::Created);
        TStoreBatch first{ .nodes = { node(1, 0, 0), node(2, 1, 0), node(3, 2, 0), node(4, 1, 1), node(5, 0, 1) },
                           .instances = { { 3, "three" }, { 5, "five" } } };
        QString error;
        QVERIFY(store.Write(first, &error));
        for (const TStoreBatch &batch : batches)
            QVERIFY2(store.Write(batch, &error), qPrintable(error));
    }
    TSessionStore store;
    QCOMPARE(store.Open(storePath(), &restored).status, TStoreOpenResult::Opened);
    QCOMPARE(ids(restored.nodes), expected);
    QList<quint64> instanceIds;
    for (const TInstanceRecord &instance : restored.instances)
        instanceIds.append(instance.nodeId);
    QCOMPARE(instanceIds, instances);
}

void TestSessionStore::instanceRows_data()
{
    // An instance row as another tool or version may leave it, on a store
    // whose only node is 1.
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<bool>("read");
    QTest::newRow("a history on a node") << QByteArray("INSERT INTO instance VALUES (1, x'0102')") << true;
    QTest::newRow("a node that is gone") << QByteArray("INSERT INTO instance VALUES (2, x'0102')") << false;
    QTest::newRow("history as text") << QByteArray("INSERT INTO instance VALUES (1, 'text')") << false;
    QTest::newRow("history as a number") << QByteArray("INSERT INTO instance VALUES (1, 12)") << false;
    QTest::newRow("an empty history") << QByteArray("INSERT INTO instance VALUES (1, x'')") << false;
}

void TestSessionStore::instanceRows()
{
    QFETCH(QByteArray, sql);
    QFETCH(bool, read);
    {
        TSessionStore store;
        TStoredSession restored;
        QCOMPARE(store.Open(storePath(), &restored).status, TStoreOpenResult::Created);
        QString error;
        QVERIFY(store.Write({ .nodes = { node(1, 0, 0) } }, &error));
    }
    runSql(storePath(), sql.constData());
    TSessionStore store;
    TStoredSession restored;
    QCOMPARE(store.Open(storePath(), &restored).status, TStoreOpenResult::Opened);
    QCOMPARE(restored.nodes.size(), 1);
    QCOMPARE(restored.instances.size(), read ? 1 : 0);
    if (read)
        QCOMPARE(restored.instances.first(), TInstanceRecord({ 1, QByteArray("\x01\x02") }));
}

void TestSessionStore::treeOrder_data()
{
    QTest::addColumn<QList<TNodeRecord>>("rows");
    QTest::addColumn<QList<quint64>>("order");
    QTest::addColumn<QList<quint64>>("parents");
    QTest::addColumn<QList<int>>("positions");

    QTest::newRow("siblings by position, then id")
            << QList<TNodeRecord>{ node(5, 0, 9), node(2, 0, 9), node(8, 0, 1), node(3, 8, 4), node(1, 8, 4) }
            << QList<quint64>{ 8, 1, 3, 2, 5 } << QList<quint64>{ 0, 8, 8, 0, 0 } << QList<int>{ 0, 0, 1, 1, 2 };
    QTest::newRow("a node whose parent is gone becomes a root after the others")
            << QList<TNodeRecord>{ node(4, 99, 0), node(5, 4, 0), node(1, 0, 0) }
            << QList<quint64>{ 1, 4, 5 } << QList<quint64>{ 0, 0, 4 } << QList<int>{ 0, 1, 0 };
    QTest::newRow("nodes in a circle are broken up, none lost")
            << QList<TNodeRecord>{ node(1, 2, 0), node(2, 1, 0), node(3, 3, 0), node(6, 0, 0) }
            << QList<quint64>{ 6, 2, 1, 3 } << QList<quint64>{ 0, 0, 2, 0 } << QList<int>{ 0, 1, 0, 2 };
}

void TestSessionStore::treeOrder()
{
    QFETCH(QList<TNodeRecord>, rows);
    QFETCH(QList<quint64>, order);
    QFETCH(QList<quint64>, parents);
    QFETCH(QList<int>, positions);
    const QList<TNodeRecord> ordered = TreeOrder(rows);
    QCOMPARE(ids(ordered), order);
    QList<quint64> parentIds;
    QList<int> positionList;
    for (const TNodeRecord &n : ordered) {
        parentIds.append(n.parentId);
        positionList.append(n.position);
    }
    QCOMPARE(parentIds, parents);
    QCOMPARE(positionList, positions);
}

void TestSessionStore::badFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");

    QTest::newRow("empty file") << u"empty"_s << u"the file is empty"_s;
    QTest::newRow("random bytes") << u"random"_s << u"not a Vestaline tree store"_s;
    QTest::newRow("truncated database") << u"truncated"_s << u"truncated"_s;
    QTest::newRow("damaged page") << u"damaged"_s << u"damaged"_s;
    QTest::newRow("newer schema") << u"newer"_s << u"newer version of Vestaline"_s;
    QTest::newRow("another program's database") << u"foreign"_s << u"not a Vestaline tree store"_s;
    QTest::newRow("folder in its place") << u"folder"_s << u"a folder is in its place"_s;
}

void TestSessionStore::badFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    const QString path = storePath();
    // A real store with a tree big enough for several pages.
    if (kind != u"empty"_s && kind != u"random"_s && kind != u"folder"_s) {
        TSessionStore store;
        TStoredSession restored;
        QCOMPARE(store.Open(path, &restored).status, TStoreOpenResult::Created);
        TStoreBatch batch;
        for (int i = 1; i <= 2000; ++i)
            batch.nodes.append(node(i, 0, i));
        QString error;
        QVERIFY(store.Write(batch, &error));
    }
    // Fold the log into the file, so that the file alone holds the tree.
    if (QFile::exists(path))
        runSql(path, "PRAGMA wal_checkpoint(TRUNCATE)");
    if (kind == u"empty"_s) {
        writeFile(path, {});
    } else if (kind == u"random"_s) {
        QByteArray bytes(8192, Qt::Uninitialized);
        QRandomGenerator rng(17);
        for (char &c : bytes)
            c = char(rng.bounded(256));
        writeFile(path, bytes);
    } else if (kind == u"truncated"_s) {
        QFile file(path);
        QVERIFY(file.resize(file.size() / 2));
    } else if (kind == u"damaged"_s) {
        // Scribble over the second half of the file, past the schema page.
        QByteArray bytes = readAll(path);
        for (qsizetype i = bytes.size() / 2; i < bytes.size(); i += 7)
            bytes[i] = char(0xA5);
        writeFile(path, bytes);
    } else if (kind == u"newer"_s) {
        runSql(path, "PRAGMA user_version = 99");
    } else if (kind == u"foreign"_s) {
        QFile::remove(path);
        runSql(path, "CREATE TABLE things(a, b); INSERT INTO things VALUES (1, 2)");
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(path + u"/inside"_s));
        writeFile(path + u"/inside/keep.txt"_s, "keep");
    }
    const bool folder = kind == u"folder"_s;
    const QByteArray before = folder ? QByteArray() : readAll(path);

    TSessionStore store;
    TStoredSession restored;
    const TStoreOpenResult result = store.Open(path, &restored);
    QCOMPARE(result.status, TStoreOpenResult::MovedAside);
    QVERIFY2(result.message.contains(why), qPrintable(result.message));
    QVERIFY2(result.message.contains(QDir::toNativeSeparators(result.movedTo)), qPrintable(result.message));
    QVERIFY(restored.nodes.isEmpty());
    // The old file, whole, beside the new store.
    QVERIFY(result.movedTo.startsWith(path + u".unreadable-"_s));
    if (folder)
        QCOMPARE(readAll(result.movedTo + u"/inside/keep.txt"_s), QByteArray("keep"));
    else
        QCOMPARE(readAll(result.movedTo), before);
    // The new store works and is what the next start finds.
    QString error;
    QVERIFY(store.Write(TStoreBatch{ .nodes = { node(1, 0, 0) } }, &error));
    store.Close();
    QCOMPARE(store.Open(path, &restored).status, TStoreOpenResult::Opened);
    QCOMPARE(ids(restored.nodes), QList<quint64>{ 1 });
}

void TestSessionStore::folderCannotBeMade()
{
    // Not even root can make a folder in /proc.
    TSessionStore store;
    TStoredSession restored;
    const TStoreOpenResult result = store.Open(u"/proc/vestaline-test/tree.sqlite"_s, &restored);
    QCOMPARE(result.status, TStoreOpenResult::Unavailable);
    QVERIFY2(result.message.contains(u"cannot be saved"_s), qPrintable(result.message));
    QVERIFY(!store.IsOpen());
}

void TestSessionStore::fullDiskStopsWritingAndSaysSoOnce()
{
    auto store = std::make_unique<TSessionStore>();
    TStoredSession restored;
    QCOMPARE(store->Open(storePath(), &restored).status, TStoreOpenResult::Created);
    QString error;
    QVERIFY(store->Write(TStoreBatch{ .nodes = { node(1, 0, 0) } }, &error));

    TStoreWriter writer(std::move(store));
    QSignalSpy failed(&writer, &TStoreWriter::Failed);
    // A file size limit is a full disk to every file of this process, root
    // included; the signal it raises would end the process.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    for (int round = 0; round < 4; ++round) {
        TStoreBatch batch;
        for (int i = 0; i < 2000; ++i)
            batch.nodes.append(node(100 + round * 2000 + i, 0, i, u"https://example.org/"_s + QString(60, u'x')));
        writer.Submit(batch);
    }
    writer.WaitForWrites();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(writer.HasFailed());
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(!failed.first().first().toString().isEmpty());
    // Later batches are dropped, not written over a gap.
    writer.Submit(TStoreBatch{ .nodes = { node(2, 0, 1) } });
    writer.WaitForWrites();
    QCoreApplication::processEvents();
    QCOMPARE(failed.size(), 1);
}

void TestSessionStore::writerWritesEverythingBeforeItGoes()
{
    {
        auto store = std::make_unique<TSessionStore>();
        TStoredSession restored;
        QCOMPARE(store->Open(storePath(), &restored).status, TStoreOpenResult::Created);
        TStoreWriter writer(std::move(store));
        // Many batches still queued when the writer goes, as at the window's close.
        for (int i = 1; i <= 200; ++i)
            writer.Submit(TStoreBatch{ .nodes = { node(i, 0, i) } });
    }
    TSessionStore store;
    TStoredSession restored;
    QCOMPARE(store.Open(storePath(), &restored).status, TStoreOpenResult::Opened);
    QCOMPARE(restored.nodes.size(), 200);
}

QTEST_GUILESS_MAIN(TestSessionStore)
#include "tst_sessionstore.moc"
