// The tree's store: what is written comes back in tree order, a batch is one
// transaction, a file SQLite finds damaged is moved aside untouched with its
// log, a file it cannot read now or of a newer schema is left alone, its
// files are private to the user, and changes that cannot be written wait
// until they can.

#include "store/sessionstore.h"
#include "store/storewriter.h"
#include "support/filesizelimit.h"
#include "support/storefixture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Drives the store and its queued writer against real files and checks what a later opening reads
// back. Most of the tests follow one path: write batches, let the store go out of scope so that
// its connection closes, then read the file again through the fixture. The helpers here go round
// the store, with plain file access and raw SQLite connections, to leave the states that other
// programs, damage or a crash would leave. The store's path comes from a fixture that is made anew
// before each test, so nothing is carried from one test to the next.
TNodeRecord node(quint64 id, quint64 parent, int position, const QString &url = {})
{
    TNodeRecord n;
    n.id = id;
    n.parentId = parent;
    n.position = position;
    // Without an address the record gets one made from its id, so two calls with the same
    // arguments give equal records and a test can build the expected one again.
    n.url = url.isEmpty() ? u"https://example.org/%1"_s.arg(id) : url;
    n.title = u"Page %1"_s.arg(id);
    return n;
}

// Keeps the order of the records, so a comparison with the result also checks the tree order.
QList<quint64> ids(const QList<TNodeRecord> &nodes)
{
    QList<quint64> result;
    for (const TNodeRecord &n : nodes)
        result.append(n.id);
    return result;
}

// A file that cannot be opened reads as empty, the same as one without content. Callers that need
// the file to be there must check for that themselves.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    // Opening for writing only cuts an existing file to nothing first, so the data becomes the
    // whole content. The file is closed when this object goes.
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
    // The message is SQLite's memory, so it is copied before it is freed. The check comes last
    // because a failure returns at once and would leave the connection open.
    const QString text = message ? QString::fromUtf8(message) : QString();
    sqlite3_free(message);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(text));
}

// Leaves a committed transaction in the store's write-ahead log, not yet in
// the file, as a store in use does between checkpoints.
void writeToLog(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // The last connection to close normally copies the log into the file and deletes it. With this
    // switch on, the log stays on disk with the change in it, and the file itself does not have
    // the change yet.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

// The pages' texts a store file holds, as "id: text", by id.
QStringList textsIn(const QString &path)
{
    // The row id of a text is its node's id. When the file or the table cannot be read the list
    // stays empty, so two unreadable stores would compare equal; a caller should also look for a
    // text it knows.
    QStringList texts;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT rowid, text FROM pagetext ORDER BY rowid", -1, &stmt, nullptr);
        // A statement that could not be prepared is null, for instance when the table is missing.
        // The loop is then skipped, and finalizing null does nothing.
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            // The id is filled in first: it is only digits, so a percent sign in the page's text,
            // filled in last, is not taken for a placeholder.
            texts << u"%1: %2"_s.arg(sqlite3_column_int64(stmt, 0))
                             .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1))));
        }
        sqlite3_finalize(stmt);
    }
    // Closed also when opening failed, since SQLite as a rule hands out a connection even then.
    sqlite3_close(db);
    return texts;
}

// The permission bits of a file or folder.
int modeOf(const QString &path)
{
    // The result keeps the set-id and sticky bits besides the nine usual ones, so a stray one
    // makes a comparison with 0600 fail. A missing file gives -1, which equals no mode.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Names in the folder that a file moved aside would have.
QStringList asideFiles(const QString &folder)
{
    // The System filter is needed to list links whose target is missing; without it a dangling
    // link that was moved aside would go unnoticed. Hidden names are listed as well.
    return QDir(folder).entryList({ u"*.unreadable-*"_s }, QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

// Qt Test pairs a slot with its table by name, so a test and its _data slot must be renamed
// together. The slots share only the fixture, which makes each of them runnable alone.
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
    void leftAlone_data();
    void leftAlone();
    void emptyFileBecomesTheStore_data();
    void emptyFileBecomesTheStore();
    void folderCannotBeMade();
    void privateModes_data();
    void privateModes();
    void fullDiskKeepsChangesUntilWritten_data();
    void fullDiskKeepsChangesUntilWritten();
    void writerWritesEverythingBeforeItGoes();
    void damagedTextIndexLosesOnlyTexts();

private:
    QString storePath() const { return m_temp->Path(); }
    // Replaced before each test and each row of a table, so a path taken from it must not be kept
    // beyond the row.
    std::unique_ptr<TTempStore> m_temp;
};

void TestSessionStore::init()
{
    // Qt Test calls this before each row as well as before each plain test. Assigning drops the
    // previous fixture, and if the check below fails, the test itself is not run.
    m_temp = std::make_unique<TTempStore>();
    QVERIFY(m_temp->dir.isValid());
}

void TestSessionStore::roundTrip()
{
    TStoredSession restored;
    {
        // The scope ends before the store is read back, so that the values come from the file and
        // not from an open connection.
        const std::unique_ptr<TSessionStore> store = m_temp->Create(&restored);
        QVERIFY(store);
        QVERIFY(restored.nodes.isEmpty());
        TStoreBatch batch;
        // Written out of order and with gaps in the positions.
        TNodeRecord child = node(7, 3, 5);
        child.customCaption = u"Mine ✓"_s;
        child.iconIndex = 12;
        child.unread = true;
        TNodeRecord root = node(3, 0, 0);
        root.expanded = true;
        // The child comes before its parent, and the positions 5 and 2 under node 3 leave gaps.
        // Read back, the two siblings are 9 and then 7, with positions 0 and 1.
        batch.nodes = { child, node(9, 3, 2), node(4, 0, 1), root };
        TSessionState session;
        session.currentId = 7;
        session.selectedId = 9;
        // The length is given because the data has a zero byte in it: two bytes and the eight
        // letters of geometry make 10. Without it the array would end after the first byte.
        session.geometry = QByteArray("\x01\x00geometry", 10);
        session.windowState = 2;
        session.panes = TSessionState::TreePane | TSessionState::StatusPane;
        session.splitter = "splitter";
        batch.session = session;
        // Here the zero byte comes first, so without the length of 8 the history would be empty.
        batch.instances = { { 7, QByteArray("\x00history", 8) } };
        QString error;
        QVERIFY2(store->Write(batch, &error), qPrintable(error));
    }
    QVERIFY(m_temp->ReadBack(&restored));
    QCOMPARE(ids(restored.nodes), QList<quint64>({ 3, 9, 7, 4 }));
    // The expected record has position 1, not the 5 that was written: positions are counted anew
    // from 0 among siblings. The comparison covers the whole record, so the fields left at their
    // defaults are checked too.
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
    // Nodes 2, 3 and 4 go with 1, and the instance on 3 goes with its node, which leaves node 5
    // and its instance.
    QTest::newRow("removed branch goes with all below it") << QList<TStoreBatch>{ remove1 }
                                                          << QList<quint64>{ 5 } << QList<quint64>{ 5 };
    // One batch both moves 3 under 5 and removes 1. The move must count before the branch is
    // gathered, or 3 would be taken as part of it and lost with its instance.
    TStoreBatch moveOut{ .nodes = { node(3, 5, 0) }, .removedBranches = { 1 } };
    QTest::newRow("node moved out of a branch removed in the same batch stays")
            << QList<TStoreBatch>{ moveOut } << QList<quint64>{ 5, 3 } << QList<quint64>{ 3, 5 };
    // Two batches, so the removal must follow the tree as the first one left it. Node 5 is below 2
    // by then, and nothing remains.
    TStoreBatch moveIn{ .nodes = { node(5, 2, 1) } };
    QTest::newRow("node moved into a branch removed later goes with it")
            << QList<TStoreBatch>{ moveIn, remove1 } << QList<quint64>{} << QList<quint64>{};
    // Instances belong to nodes: with 3 and 5 gone, theirs must be gone as well, though the batch
    // does not name them.
    TStoreBatch replace{ .replaceAll = true, .nodes = { node(10, 0, 0), node(11, 10, 0) } };
    QTest::newRow("a replaced tree leaves nothing of the old one")
            << QList<TStoreBatch>{ replace } << QList<quint64>{ 10, 11 } << QList<quint64>{};
    // Node 4 is already stored under 1. Writing it with parent 5 must leave one row and not two,
    // so it is listed once, after 5. The instance on 3 is removed while node 3 stays.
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
        const std::unique_ptr<TSessionStore> store = m_temp->Create();
        QVERIFY(store);
        // Builds the tree that the rows of the table start from.
        TStoreBatch first{ .nodes = { node(1, 0, 0), node(2, 1, 0), node(3, 2, 0), node(4, 1, 1), node(5, 0, 1) },
                           .instances = { { 3, "three" }, { 5, "five" } } };
        QString error;
        QVERIFY(store->Write(first, &error));
        // Each batch is a write of its own and they run in order, so a later one acts on what the
        // earlier ones stored.
        for (const TStoreBatch &batch : batches)
            QVERIFY2(store->Write(batch, &error), qPrintable(error));
    }
    QVERIFY(m_temp->ReadBack(&restored));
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
    // The two bytes 01 and 02 must come back unchanged. This is the one row that is read; in the
    // others the instance is dropped without harm to the node.
    QTest::newRow("a history on a node") << QByteArray("INSERT INTO instance VALUES (1, x'0102')") << true;
    QTest::newRow("a node that is gone") << QByteArray("INSERT INTO instance VALUES (2, x'0102')") << false;
    QTest::newRow("history as text") << QByteArray("INSERT INTO instance VALUES (1, 'text')") << false;
    QTest::newRow("history as a number") << QByteArray("INSERT INTO instance VALUES (1, 12)") << false;
    // A blob, but one of no bytes: it counts as no history, and no instance is made for it.
    QTest::newRow("an empty history") << QByteArray("INSERT INTO instance VALUES (1, x'')") << false;
}

void TestSessionStore::instanceRows()
{
    QFETCH(QByteArray, sql);
    QFETCH(bool, read);
    {
        const std::unique_ptr<TSessionStore> store = m_temp->Create();
        QVERIFY(store);
        QString error;
        QVERIFY(store->Write({ .nodes = { node(1, 0, 0) } }, &error));
    }
    // The store is closed by now, so the row is put in behind its back and is first seen at the
    // next opening.
    runSql(storePath(), sql.constData());
    TStoredSession restored;
    QVERIFY(m_temp->ReadBack(&restored));
    // A bad instance row must not cost the tree, so the node is expected whatever the row holds.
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

    // Node 8 comes first by its position 1. Its children 1 and 3 share position 4, and the roots 2
    // and 5 share 9, so their ids decide. The new positions run from 0 within each parent: 8 gets
    // 0, 1 and 3 get 0 and 1, 2 and 5 get 1 and 2.
    QTest::newRow("siblings by position, then id")
            << QList<TNodeRecord>{ node(5, 0, 9), node(2, 0, 9), node(8, 0, 1), node(3, 8, 4), node(1, 8, 4) }
            << QList<quint64>{ 8, 1, 3, 2, 5 } << QList<quint64>{ 0, 8, 8, 0, 0 } << QList<int>{ 0, 0, 1, 1, 2 };
    // Parent 99 does not exist, so 4 is made a root and placed after 1, although both had position
    // 0. Its child 5 stays below it.
    QTest::newRow("a node whose parent is gone becomes a root after the others")
            << QList<TNodeRecord>{ node(4, 99, 0), node(5, 4, 0), node(1, 0, 0) }
            << QList<quint64>{ 1, 4, 5 } << QList<quint64>{ 0, 0, 4 } << QList<int>{ 0, 1, 0 };
    // Nodes 1 and 2 are each other's parent and 3 is its own, so no walk from the roots reaches
    // them. Node 2 becomes a root and keeps 1 as its child, and 3 becomes a root too, both after
    // the true root 6.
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
    // Parents and positions are compared as well as the order, because nodes can be listed in the
    // right order and still hang in the wrong place.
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
    // A part of the message the user is given, so each kind of bad file must be told apart and not
    // merely refused.
    QTest::addColumn<QString>("why");

    QTest::newRow("random bytes") << u"random"_s << u"not a Vestaline tree store"_s;
    QTest::newRow("damaged page") << u"damaged"_s << u"damaged"_s;
    QTest::newRow("another program's database") << u"foreign"_s << u"not a Vestaline tree store"_s;
    QTest::newRow("folder in its place") << u"folder"_s << u"a folder is in its place"_s;
    // New ids count on from the largest: this one leaves none.
    QTest::newRow("node id out of range") << u"huge id"_s << u"node ids out of range"_s;
}

void TestSessionStore::badFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    const QString path = storePath();
    const QString wal = path + u"-wal"_s;
    // A real store with a tree big enough for several pages, its last
    // transaction still in its log.
    const bool real = kind != u"random"_s && kind != u"folder"_s;
    // The kinds that start from a true store and then spoil it. The foreign one is among them, but
    // deletes that store before it makes its own file.
    if (real) {
        {
            // The store must be closed before the log is written: closing the last connection
            // would otherwise fold the log into the file and leave nothing to check.
            const std::unique_ptr<TSessionStore> store = TTempStore::CreateAt(path);
            QVERIFY(store);
            TStoreBatch batch;
            for (int i = 1; i <= 2000; ++i)
                batch.nodes.append(node(i, 0, i));
            QString error;
            QVERIFY(store->Write(batch, &error));
        }
        writeToLog(path, "UPDATE node SET title = 'in the log' WHERE id = 1");
        QVERIFY(QFileInfo(wal).size() > 0);
    }
    if (kind == u"random"_s) {
        QByteArray bytes(8192, Qt::Uninitialized);
        // A fixed seed gives the same bytes on each run, so a failure can be repeated.
        QRandomGenerator rng(17);
        for (char &c : bytes)
            c = char(rng.bounded(256));
        writeFile(path, bytes);
    } else if (kind == u"damaged"_s) {
        // Scribble over the second half of the file, past the schema page.
        QByteArray bytes = readAll(path);
        // One byte in seven is overwritten from the middle of the file on. The size stays the same
        // and the header stays whole, so the file still looks like a store until its pages are
        // read.
        for (qsizetype i = bytes.size() / 2; i < bytes.size(); i += 7)
            bytes[i] = char(0xA5);
        writeFile(path, bytes);
    } else if (kind == u"foreign"_s) {
        // The log and its index belong to the deleted store and must not be left beside another
        // program's database.
        QFile::remove(path);
        QFile::remove(wal);
        QFile::remove(path + u"-shm"_s);
        runSql(path, "CREATE TABLE things(a, b); INSERT INTO things VALUES (1, 2)");
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(path + u"/inside"_s));
        writeFile(path + u"/inside/keep.txt"_s, "keep");
    } else if (kind == u"huge id"_s) {
        // Ids are unsigned in the program, so -1 is read as 18446744073709551615, the largest
        // there is. Counting on from it would wrap round to 0, which stands for no parent.
        writeToLog(path, "INSERT INTO node VALUES (-1, 0, 9, 'https://example.org/', 't', '', 0, 0, 0)");
    }
    const bool folder = kind == u"folder"_s;
    // Taken before the store is opened, to show that the file was moved byte for byte. A folder
    // has no bytes of its own; the file inside it is checked instead.
    const QByteArray before = folder ? QByteArray() : readAll(path);
    const QByteArray walBefore = readAll(wal);

    TSessionStore store;
    TStoredSession restored;
    const TStoreOpenResult result = store.Open(path, &restored);
    QCOMPARE(result.status, TStoreOpenResult::MovedAside);
    QVERIFY2(result.message.contains(why), qPrintable(result.message));
    // The message must also name the place the file was moved to, in the platform's own spelling,
    // so that the user can find it.
    QVERIFY2(result.message.contains(QDir::toNativeSeparators(result.movedTo)), qPrintable(result.message));
    QVERIFY(restored.nodes.isEmpty());
    // The old file, whole, beside the new store, its log with it.
    QVERIFY(result.movedTo.startsWith(path + u".unreadable-"_s));
    if (folder)
        QCOMPARE(readAll(result.movedTo + u"/inside/keep.txt"_s), QByteArray("keep"));
    else
        QCOMPARE(readAll(result.movedTo), before);
    // Only the kinds that still have a log are checked here. The log must take the new name of its
    // file, as SQLite looks for it by that name.
    if (!walBefore.isEmpty())
        QCOMPARE(readAll(result.movedTo + u"-wal"_s), walBefore);
    // The new store works and is what the next start finds.
    QString error;
    QVERIFY(store.Write(TStoreBatch{ .nodes = { node(1, 0, 0) } }, &error));
    // Closed and opened again: the status must now be Opened, which shows that the replacement is
    // a full store and is not moved aside in its turn.
    store.Close();
    QCOMPARE(store.Open(path, &restored).status, TStoreOpenResult::Opened);
    QCOMPARE(ids(restored.nodes), QList<quint64>{ 1 });
}

void TestSessionStore::leftAlone_data()
{
    // A readable store of 300 nodes, its last transaction in its log, that
    // cannot be used now, or not by this version.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("newer schema") << u"newer"_s << u"newer version of Vestaline"_s;
    QTest::newRow("held by another program") << u"locked"_s << u"locked"_s;
    QTest::newRow("its log cannot be opened") << u"wal"_s << u"cannot be read now"_s;
    QTest::newRow("a link to a file that is not there") << u"dangling"_s << u"cannot be opened"_s;
}

void TestSessionStore::leftAlone()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    const QString path = storePath();
    const QString wal = path + u"-wal"_s;
    const QString shm = path + u"-shm"_s;
    {
        const std::unique_ptr<TSessionStore> store = TTempStore::CreateAt(path);
        QVERIFY(store);
        TStoreBatch batch;
        for (int i = 1; i <= 300; ++i)
            batch.nodes.append(node(i, 0, i));
        QString error;
        QVERIFY(store->Write(batch, &error));
    }
    writeToLog(path, "UPDATE node SET title = 'in the log' WHERE id = 1");
    // The log's index can be rebuilt from the log, so an opener has to read the log itself, as
    // after a restart.
    QFile::remove(shm);

    sqlite3 *holder = nullptr;
    QString opened = path; // the name the store is opened by
    if (kind == u"newer"_s) {
        // The raised version number is itself only in the log. Looking at the file's header alone
        // would miss it and take the store for one of this version.
        writeToLog(path, QByteArray("PRAGMA user_version = " + QByteArray::number(TSessionStore::SchemaVersion + 1)).constData());
    } else if (kind == u"locked"_s) {
        // Another program's connection that keeps the file to itself.
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &holder), SQLITE_OK);
        // The connection stays open on purpose: its locks last until it is closed further down,
        // after the refused opening has been checked.
        QCOMPARE(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
                 SQLITE_OK);
    } else if (kind == u"wal"_s) {
        // A folder where the log belongs; the log is kept for later.
        QVERIFY(QFile::rename(wal, wal + u".kept"_s));
        QVERIFY(QDir().mkdir(wal));
    } else if (kind == u"dangling"_s) {
        // The store is opened through the link here, while the comparisons below still watch the
        // true store at its own path.
        opened = m_temp->dir.filePath(u"link.sqlite"_s);
        QVERIFY(QFile::link(m_temp->dir.filePath(u"nowhere.sqlite"_s), opened));
    }
    const QString walFile = kind == u"wal"_s ? wal + u".kept"_s : wal;
    const QByteArray before = readAll(path);
    const QByteArray walBefore = readAll(walFile);
    // Without this the comparison further down could pass with two empty results and prove
    // nothing.
    QVERIFY(!walBefore.isEmpty());

    {
        TSessionStore store;
        TStoredSession restored;
        const TStoreOpenResult result = store.Open(opened, &restored);
        QCOMPARE(result.status, TStoreOpenResult::Unavailable);
        QVERIFY2(result.message.contains(why), qPrintable(result.message));
        QVERIFY2(result.message.contains(u"left as it is"_s), qPrintable(result.message));
        // A refused store must not count as open, or later changes would be taken as saved.
        QVERIFY(!store.IsOpen());
        QVERIFY(restored.nodes.isEmpty());
    }
    // Nothing moved, nothing written.
    QCOMPARE(asideFiles(m_temp->dir.path()), QStringList());
    QCOMPARE(readAll(path), before);
    QCOMPARE(readAll(walFile), walBefore);
    // The link itself must still be there, neither moved nor replaced by a new store.
    if (kind == u"dangling"_s)
        QVERIFY(QFileInfo(opened).isSymLink());
    // This version cannot read the store later either, so there is nothing to try again. No other
    // connection is open for this kind.
    if (kind == u"newer"_s)
        return;

    // The cause gone, the next start has the whole tree.
    if (holder)
        sqlite3_close(holder);
    // The true log goes back to its name, as the title checked at the end is found only there.
    if (kind == u"wal"_s) {
        QVERIFY(QDir().rmdir(wal));
        QVERIFY(QFile::rename(walFile, wal));
    }
    if (kind == u"dangling"_s)
        opened = path;
    TStoredSession restored;
    QVERIFY(TTempStore::ReadBackAt(opened, &restored));
    // All 300 nodes come from the file and the first title from the log, so both have outlived the
    // refused opening.
    QCOMPARE(restored.nodes.size(), 300);
    QCOMPARE(restored.nodes.first().title, u"in the log"_s);
}

void TestSessionStore::emptyFileBecomesTheStore_data()
{
    // Files that hold no tree: a start cut off while it made its store
    // leaves one.
    QTest::addColumn<QByteArray>("sql"); // empty: an empty file
    QTest::newRow("empty file") << QByteArray();
    // Switching to the write-ahead log makes SQLite write its header, so the file is not empty and
    // yet holds no table.
    QTest::newRow("a database without tables") << QByteArray("PRAGMA journal_mode=WAL");
}

void TestSessionStore::emptyFileBecomesTheStore()
{
    QFETCH(QByteArray, sql);
    const QString path = storePath();
    if (sql.isEmpty())
        writeFile(path, {});
    else
        runSql(path, sql.constData());
    {
        TSessionStore store;
        TStoredSession restored;
        const TStoreOpenResult result = store.Open(path, &restored);
        // It counts as a new store with nothing to report: no tree was lost, so the user gets no
        // message and no file is moved aside.
        QCOMPARE(result.status, TStoreOpenResult::Created);
        QVERIFY2(result.message.isEmpty(), qPrintable(result.message));
        QString error;
        QVERIFY(store.Write(TStoreBatch{ .nodes = { node(1, 0, 0) } }, &error));
    }
    QCOMPARE(asideFiles(m_temp->dir.path()), QStringList());
    TStoredSession restored;
    QVERIFY(TTempStore::ReadBackAt(path, &restored));
    QCOMPARE(ids(restored.nodes), QList<quint64>{ 1 });
}

void TestSessionStore::folderCannotBeMade()
{
    // Not even root can make a folder in /proc.
    TSessionStore store;
    TStoredSession restored;
    const TStoreOpenResult result = store.Open(u"/proc/vestaline-test/tree.sqlite"_s, &restored);
    // Nothing is there to be moved aside, so the status says that the store cannot be used now.
    QCOMPARE(result.status, TStoreOpenResult::Unavailable);
    QVERIFY2(result.message.contains(u"cannot be saved"_s), qPrintable(result.message));
    QVERIFY(!store.IsOpen());
}

void TestSessionStore::privateModes_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<bool>("older"); // the folder and files are there, open to all
    QTest::newRow("new, umask 0") << 0 << false;
    QTest::newRow("new, umask 022") << 022 << false;
    // This mask takes the owner's write bit: a folder made with 0777 would get 0500 and a file
    // made with 0666 would get 0400. The modes expected below therefore have to be set and not
    // left to the mask.
    QTest::newRow("new, umask 0277") << 0277 << false;
    QTest::newRow("made open to all before, umask 0") << 0 << true;
}

void TestSessionStore::privateModes()
{
    QFETCH(int, umask);
    QFETCH(bool, older);
    const QString top = m_temp->dir.filePath(u"data"_s);
    const QString folder = top + u"/Vestaline"_s;
    const QString path = folder + u"/tree.sqlite"_s;
    // The mask belongs to the whole process, so the old one is kept to be put back. With 0 the
    // older store's files start as open as they are asked for.
    const mode_t oldMask = ::umask(0);
    if (older) {
        QVERIFY(TTempStore::CreateAt(path));
        // Besides adding node 1, this leaves the log and its index on disk, so that the loop below
        // has files to open to all; it fails if one is missing.
        writeToLog(path, "INSERT INTO node VALUES (1, 0, 0, 'https://example.org/', 't', '', 0, 0, 0)");
        // Qt's flags are hexadecimal digits, one each for owner, user, group and others: 7755 here
        // is the mode 0755.
        for (const QString &name : { folder, top })
            QVERIFY(QFile::setPermissions(name, QFileDevice::Permissions(0x7755)));
        for (const QString &name : { path, QString(path + u"-wal"_s), QString(path + u"-shm"_s) })
            QVERIFY(::chmod(QFile::encodeName(name).constData(), 0666) == 0);
    }
    ::umask(mode_t(umask));
    TSessionStore store;
    TStoredSession restored;
    const TStoreOpenResult result = store.Open(path, &restored);
    QString error;
    // Writing is done under the mask being tested, as files may be made then too. The outcome is
    // only noted, since a failed check would return before the mask is put back.
    const bool written = store.Write(TStoreBatch{ .nodes = { node(2, 0, 1) } }, &error);
    ::umask(oldMask);
    QCOMPARE(result.status, older ? TStoreOpenResult::Opened : TStoreOpenResult::Created);
    QVERIFY2(written, qPrintable(error));

    // While the store is open, its log and the log's index are there too.
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(modeOf(path + u"-wal"_s), 0600);
    QCOMPARE(modeOf(path + u"-shm"_s), 0600);
    // A folder above it that this made is no more open; one there before is
    // the user's.
    QCOMPARE(modeOf(top), older ? 0755 : 0700);
}

void TestSessionStore::fullDiskKeepsChangesUntilWritten_data()
{
    QTest::addColumn<bool>("atClose"); // else at a retry
    QTest::newRow("written at a retry") << false;
    QTest::newRow("written when the writer goes") << true;
}

void TestSessionStore::fullDiskKeepsChangesUntilWritten()
{
    QFETCH(bool, atClose);
    // The stored tree before: 1 (2 (3)), an instance on 3. Then batches as
    // the journal makes them, one after the other, while the disk is full:
    // a burst of nodes too big for the space left, a branch removed and put
    // back, a replaced tree, sessions and instances written over each other.
    TStoreBatch first{ .nodes = { node(1, 0, 0), node(2, 1, 0), node(3, 2, 0) }, .instances = { { 3, "three" } },
                       .pageTexts = { { 1, u"one"_s }, { 3, u"three"_s } } };
    TStoreBatch burst;
    // 2000 rows with long addresses take far more than the 64 KiB allowed below, so this batch
    // cannot be written while the limit holds.
    for (int i = 0; i < 2000; ++i)
        burst.nodes.append(node(100 + i, 0, 1 + i, u"https://example.org/"_s + QString(60, u'x')));
    TSessionState session;
    session.currentId = 3;
    TSessionState laterSession;
    laterSession.currentId = 100;
    laterSession.geometry = "later";
    // Done in order they leave 2 (3, 100) and the rest of the burst. Node 1 stays gone; 2 and 3
    // are back with new texts, and the text of 2 is then emptied. Node 100 ends with h2, and the
    // instance on 101 is removed. Applying them in another order would give another tree.
    const QList<TStoreBatch> whileFull = {
        burst,
        { .removedBranches = { 1 } },
        { .nodes = { node(2, 0, 0), node(3, 2, 0) }, .session = session, .instances = { { 3, "again" } },
          .pageTexts = { { 3, u"three again"_s }, { 2, u"two"_s } } },
        { .instances = { { 100, "h1" }, { 101, "h1" } }, .pageTexts = { { 100, u"hundred"_s }, { 3, u"three later"_s } } },
        { .pageTexts = { { 2, QString() } } },
        { .nodes = { node(100, 2, 1) }, .session = laterSession, .instances = { { 100, "h2" } },
          .removedInstances = { 101 } },
    };
    // Node 100 is in the new tree as well, under another parent. Its text from the earlier batches
    // must therefore survive the replacement, while those of 2 and 3 must not.
    const QList<TStoreBatch> replaced = {
        { .replaceAll = true, .nodes = { node(500, 0, 0), node(501, 500, 0), node(100, 500, 1) },
          .instances = { { 501, "five" } }, .pageTexts = { { 501, u"five"_s } } },
        { .nodes = { node(502, 500, 1) } },
    };
    const QList<TStoreBatch> afterwards = { { .nodes = { node(600, 0, 1) } } };

    // The same batches written where the disk has room.
    const QString reference = m_temp->dir.filePath(u"reference.sqlite"_s);
    // The reference file is deleted first, because this runs more than once in a pass and each
    // result must come from the given batches alone. Each batch gets its own write, the plain case
    // that the delayed writing has to match.
    const auto expected = [&](const QList<TStoreBatch> &batches) {
        QFile::remove(reference);
        TSessionStore store;
        TStoredSession restored;
        store.Open(reference, &restored);
        QString error;
        for (const TStoreBatch &batch : batches)
            store.Write(batch, &error);
        store.Close();
        if (!TTempStore::ReadBackAt(reference, &restored))
            return TStoredSession();
        return restored;
    };
    // What the next start reads (nothing, with the test failed, when the
    // store does not open).
    const auto stored = [&] {
        TStoredSession restored;
        if (!m_temp->ReadBack(&restored))
            return TStoredSession();
        return restored;
    };

    for (const bool replace : { false, true }) {
        // Both passes use the same path within one test, so the second needs the first one's store
        // out of the way, log and index included.
        QFile::remove(storePath());
        QFile::remove(storePath() + u"-wal"_s);
        QFile::remove(storePath() + u"-shm"_s);
        std::unique_ptr<TSessionStore> store = m_temp->Create();
        QVERIFY(store);
        QString error;
        QVERIFY(store->Write(first, &error));
        QList<TStoreBatch> all = { first };
        all += whileFull;
        if (replace)
            all += replaced;
        {
            // From here on the writer owns the store; the test may reach the file only by opening
            // it anew.
            TStoreWriter writer(std::move(store));
            QSignalSpy failed(&writer, &TStoreWriter::Failed);
            QSignalSpy recovered(&writer, &TStoreWriter::Recovered);
            TFileSizeLimit limit(64 * 1024);
            // The first batch is already stored, so it is left out here. It stays in the list
            // because the reference has to be built from nothing.
            for (const TStoreBatch &batch : all.mid(1))
                writer.Submit(batch);
            writer.WaitForWrites();
            QVERIFY(writer.HasFailed());
            // Waited for and not just compared: the test does not count on the signal having
            // arrived when the writes are done.
            QTRY_COMPARE(failed.size(), 1);
            QVERIFY(!failed.first().first().toString().isEmpty());
            // Lifted before the writer goes. When nothing is waited for below, the writer's own
            // end is the last chance to write the changes.
            limit.Lift();
            if (!atClose) {
                // Nothing new is submitted before this, so the recovery has to come from the
                // writer's own retry. Four intervals leave room for a slow machine.
                QTRY_COMPARE_WITH_TIMEOUT(recovered.size(), 1, 4 * TStoreWriter::RetryMs);
                QVERIFY(!writer.HasFailed());
                QCOMPARE(stored().nodes, expected(all).nodes);
                // Writing goes on as before.
                for (const TStoreBatch &batch : afterwards)
                    writer.Submit(batch);
                all += afterwards;
                writer.WaitForWrites();
                QVERIFY(!writer.HasFailed());
                // Several batches were submitted while the disk was full, and still one failure
                // was announced in all.
                QCOMPARE(failed.size(), 1);
            }
        }
        const TStoredSession want = expected(all);
        const TStoredSession have = stored();
        // A store that does not open gives an empty result, and two empty results would be equal,
        // so this makes the comparisons below mean something.
        QVERIFY(!have.nodes.isEmpty());
        QCOMPARE(have.nodes, want.nodes);
        QCOMPARE(have.session, want.session);
        QCOMPARE(have.instances, want.instances);
        // The pages' texts too: the later text of a node wins, an empty one
        // forgets it, and a replaced tree keeps those of the nodes it has.
        QCOMPARE(textsIn(storePath()), textsIn(reference));
        // Guards against two empty lists being equal. With the tree replaced node 3 is gone, so
        // its text cannot be asked for in that pass.
        QVERIFY(textsIn(storePath()).contains(u"3: three later"_s) || replace);
    }
}

void TestSessionStore::writerWritesEverythingBeforeItGoes()
{
    {
        const std::unique_ptr<TStoreWriter> writer = m_temp->CreateWriter();
        QVERIFY(writer);
        // Many batches still queued when the writer goes, as at the window's close.
        for (int i = 1; i <= 200; ++i)
            writer->Submit(TStoreBatch{ .nodes = { node(i, 0, i) } });
    }
    TStoredSession restored;
    QVERIFY(m_temp->ReadBack(&restored));
    QCOMPARE(restored.nodes.size(), 200);
}

// Makes a main function with a core application only, so the test runs without a display.
QTEST_GUILESS_MAIN(TestSessionStore)
#include "tst_sessionstore.moc"

// An index of page texts that SQLite finds damaged costs the texts, never
// the tree: the store opens with its nodes, and changes to nodes are written
// whatever the texts of the same change do.
void TestSessionStore::damagedTextIndexLosesOnlyTexts()
{
    {
        const std::unique_ptr<TSessionStore> store = m_temp->Create();
        QVERIFY(store);
        TStoreBatch batch;
        for (int i = 1; i <= 20; ++i) {
            batch.nodes.append(node(i, 0, i));
            batch.pageTexts.append({quint64(i), u"words of page %1"_s.arg(i)});
        }
        QString error;
        QVERIFY2(store->Write(batch, &error), qPrintable(error));
    }
    // This table holds the text index's own data. Each block keeps its length and gets random
    // bytes, so the database around it stays well formed and only the index is unreadable.
    runSql(storePath(), "UPDATE pagetext_data SET block = randomblob(length(block))");

    TSessionStore store;
    TStoredSession restored;
    const TStoreOpenResult result = store.Open(storePath(), &restored);
    // Opened and not MovedAside: damage to the texts alone must not be taken for damage to the
    // store.
    QCOMPARE(result.status, TStoreOpenResult::Opened);
    QCOMPARE(restored.nodes.size(), 20);
    TStoreBatch change;
    change.nodes.append(node(21, 0, 21));
    // The batch meets the broken index in three ways: a new text, a text in place of an old one,
    // and a branch whose text has to go. The write must still succeed for the nodes.
    change.pageTexts.append({21, u"a new page"_s});
    change.pageTexts.append({2, u"page two again"_s});
    change.removedBranches.append(5);
    QString error;
    QVERIFY2(store.Write(change, &error), qPrintable(error));
    store.Close();
    TStoredSession stored;
    QVERIFY(m_temp->ReadBack(&stored));
    // This list hides the helper of the same name within the function. It is sorted because only
    // the set of nodes matters here.
    QList<quint64> ids;
    for (const TNodeRecord &n : std::as_const(stored.nodes))
        ids.append(n.id);
    std::sort(ids.begin(), ids.end());
    // The 20 stored nodes, with 21 added and 5 removed, make 20 again, so the two checks that
    // follow are needed to tell this from a batch that was never written.
    QCOMPARE(ids.size(), 20);
    QVERIFY(ids.contains(21));
    QVERIFY(!ids.contains(5));
}
