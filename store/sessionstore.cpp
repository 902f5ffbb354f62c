#include "store/sessionstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// "VSLN": marks a database as a tree store of this program.
constexpr int ApplicationId = 0x56534c4e;

// What a store of schema 1 lacks: the index of the pages' texts, by node id
// (its rowid). Words are folded to lower case without accents; a word is a run
// of letters and digits.
const char *const PageTextSchema = R"sql(
CREATE VIRTUAL TABLE pagetext USING fts5(text, tokenize = 'unicode61 remove_diacritics 2');
)sql";

const char *const Schema = R"sql(
CREATE TABLE node(
    id INTEGER PRIMARY KEY,
    parent INTEGER NOT NULL,
    position INTEGER NOT NULL,
    url TEXT NOT NULL,
    title TEXT NOT NULL,
    caption TEXT NOT NULL,
    icon INTEGER NOT NULL,
    unread INTEGER NOT NULL,
    expanded INTEGER NOT NULL);
CREATE INDEX node_parent ON node(parent);
CREATE TABLE session(
    id INTEGER PRIMARY KEY CHECK (id = 1),
    current INTEGER NOT NULL,
    selected INTEGER NOT NULL,
    geometry BLOB NOT NULL,
    state INTEGER NOT NULL,
    panes INTEGER NOT NULL,
    splitter BLOB NOT NULL);
CREATE TABLE instance(
    node INTEGER PRIMARY KEY,
    history BLOB NOT NULL);
)sql";

// The images of the shared image list a node may carry as its icon.
constexpr int IconCount = 67;

// A prepared statement, finalised when it goes.
class TStatement
{
public:
    TStatement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~TStatement() { sqlite3_finalize(m_stmt); }
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;
    sqlite3_stmt *get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

    void bind(int i, qint64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bind(int i, const QString &v)
    {
        const QByteArray utf8 = v.toUtf8();
        sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, const QByteArray &v)
    {
        sqlite3_bind_blob(m_stmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    // Runs a statement that returns no rows and makes it ready for the next
    // use; returns the result code.
    int run()
    {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        return rc;
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// Column values are whatever the file holds: text where text belongs is
// taken as text, anything else reads as empty or 0.
QString textColumn(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) != SQLITE_TEXT)
        return {};
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

QByteArray blobColumn(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) != SQLITE_BLOB)
        return {};
    const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, column));
    return QByteArray(data, sqlite3_column_bytes(stmt, column));
}

qint64 intColumn(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) != SQLITE_INTEGER)
        return 0;
    return sqlite3_column_int64(stmt, column);
}

// Whether SQLite found the file itself at fault: damaged, or no database at
// all. Every other failure (busy, locked, out of memory or disk space, an
// input or output error, a file that cannot be opened) says nothing about
// the tree in it.
bool isDamage(int code)
{
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// How long a start waits for another program that holds the store locked
// (a backup, a look with the sqlite3 tool) before it gives up.
constexpr int BusyTimeoutMs = 3000;

// Makes the store's file, or the log and index beside it, readable by the
// user alone. A name that is no plain file (a link) is left as it is.
void makePrivateFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600)
        ::chmod(name.constData(), 0600);
}

// Makes an empty file for a new store, readable by the user alone whatever
// the umask: SQLite gives the log and index it makes the mode of the store.
bool makePrivateStoreFile(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

} // namespace

TSessionStore::TSessionStore() = default;

TSessionStore::~TSessionStore()
{
    Close();
}

QString TSessionStore::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/tree.sqlite"_s;
}

void TSessionStore::Close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

QString TSessionStore::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : u"out of memory"_s;
}

bool TSessionStore::exec(const char *sql, QString *error)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? QString::fromUtf8(message) : lastError();
    sqlite3_free(message);
    return false;
}

int TSessionStore::openFile(const QString &path, QString *error)
{
    Close();
    // Never SQLITE_OPEN_CREATE: a new store's file is made beforehand, with
    // its mode.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        *error = lastError();
        Close();
        return rc;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    // A file found unreadable must leave as it came: closing must not fold
    // its write-ahead log into it.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Another program's database could carry triggers or views; none of them
    // may run here.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    return SQLITE_OK;
}

bool TSessionStore::pragmaValue(const char *sql, qint64 *value)
{
    TStatement stmt(m_db, sql);
    if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW)
        return false;
    *value = sqlite3_column_int64(stmt.get(), 0);
    return true;
}

TSessionStore::TCheck TSessionStore::check(TStoredSession *restored)
{
    // SQLite could not do what was asked. Only its word that the file is
    // damaged or no database sets the file aside; anything else (busy,
    // locked, no memory or disk space, an input or output error) leaves it
    // be, however it looks from outside.
    const auto failedWith = [](int code, const QString &error) {
        if ((code & 0xff) == SQLITE_NOTADB)
            return TCheck{ TCheck::Aside, u"it is not a Vestaline tree store"_s };
        if (isDamage(code))
            return TCheck{ TCheck::Aside, u"the file is damaged ("_s + error + u')' };
        return TCheck{ TCheck::LeaveAlone, u"it cannot be read now ("_s + error + u')' };
    };
    const auto failed = [&] { return failedWith(sqlite3_errcode(m_db), lastError()); };
    // SQLite reads the file with its write-ahead log: a checkpoint cut short
    // leaves a file shorter than its header says, and every committed row in
    // the log.
    qint64 appId = 0;
    qint64 version = 0;
    qint64 tables = 0;
    if (!pragmaValue("PRAGMA application_id", &appId) || !pragmaValue("PRAGMA user_version", &version)
        || !pragmaValue("SELECT count(*) FROM sqlite_master", &tables))
        return failed();
    if (appId != ApplicationId) {
        // An empty file, or one cut off before its first store was made,
        // holds nothing: the store is made in it.
        if (appId == 0 && version == 0 && tables == 0)
            return { TCheck::Empty, {} };
        return { TCheck::Aside, u"it is not a Vestaline tree store"_s };
    }
    // A newer Vestaline's tree is never touched: that version reads it.
    if (version > SchemaVersion)
        return { TCheck::LeaveAlone, u"it was written by a newer version of Vestaline"_s };
    if (version < 1)
        return { TCheck::Aside, u"it is not a Vestaline tree store"_s };
    // The tree's own tables, with their indexes, not the pages' texts: those
    // are most of a large store, and the start reads none of them.
    for (const char *check : {"PRAGMA quick_check(node)", "PRAGMA quick_check(session)", "PRAGMA quick_check(instance)"}) {
        TStatement quickCheck(m_db, check);
        if (!quickCheck || sqlite3_step(quickCheck.get()) != SQLITE_ROW)
            return failed();
        const QString verdict = textColumn(quickCheck.get(), 0);
        if (verdict != u"ok"_s)
            return { TCheck::Aside, u"the file is damaged ("_s + verdict + u')' };
    }
    QString error;
    if (!exec("PRAGMA journal_mode=WAL", &error))
        return failed();
    // A store of schema 1 gains the index of page texts, in one transaction.
    if (version < 2
        && !(exec("BEGIN IMMEDIATE", &error) && exec(PageTextSchema, &error)
             && exec("PRAGMA user_version=2", &error) && exec("COMMIT", &error))) {
        exec("ROLLBACK", nullptr);
        return failed();
    }
    int code = SQLITE_OK;
    if (!read(restored, &error, &code))
        return failedWith(code, error);
    // New ids follow the largest: one that leaves no room for them is no id
    // this program gave.
    for (const TNodeRecord &node : std::as_const(restored->nodes)) {
        if (node.id > MaxNodeId)
            return { TCheck::Aside, u"it holds node ids out of range"_s };
    }
    return { TCheck::Readable, {} };
}

bool TSessionStore::createSchema(QString *error)
{
    if (!exec("PRAGMA journal_mode=WAL", error))
        return false;
    return exec("BEGIN IMMEDIATE", error)
            && exec(Schema, error)
            && exec(PageTextSchema, error)
            && exec(QStringLiteral("PRAGMA application_id=%1; PRAGMA user_version=%2")
                            .arg(ApplicationId)
                            .arg(SchemaVersion)
                            .toLatin1()
                            .constData(),
                    error)
            && exec("COMMIT", error);
}

void TSessionStore::startWriting()
{
    // A store in use folds its log back in when it closes.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    exec("PRAGMA synchronous=FULL", nullptr);
    // The log is emptied at each checkpoint; this keeps the file itself from
    // staying at its largest size.
    exec("PRAGMA journal_size_limit=1048576", nullptr);
    // A store written by an older version, or under a lax umask, may be
    // open to other users: it holds addresses and form values.
    for (const char *suffix : { "", "-wal", "-shm" })
        makePrivateFile(m_path + QLatin1String(suffix));
}

TStoreOpenResult TSessionStore::Open(const QString &path, TStoredSession *restored)
{
    TStoreOpenResult result;
    m_path = path;
    *restored = {};
    const QString shownPath = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!MakePrivateFolder(info.absolutePath())) {
        result.message = u"The tree cannot be saved: the folder \"%1\" cannot be made."_s.arg(
                QDir::toNativeSeparators(info.absolutePath()));
        return result;
    }
    const auto leaveAlone = [&](const QString &why) {
        Close();
        *restored = {};
        result.status = TStoreOpenResult::Unavailable;
        result.message = u"The tree in \"%1\" cannot be used: %2. It was left as it is; this window starts "
                         "with an empty tree and does not save it."_s.arg(shownPath, why);
        return result;
    };

    QString why; // set: the file is moved aside
    bool emptyInPlace = false;
    if (info.isDir()) {
        why = u"a folder is in its place"_s;
    } else if (info.exists() || info.isSymLink()) {
        QString error;
        const int rc = openFile(path, &error);
        if (rc == SQLITE_OK) {
            const TCheck found = check(restored);
            switch (found.kind) {
            case TCheck::Readable:
                startWriting();
                result.status = TStoreOpenResult::Opened;
                return result;
            case TCheck::Empty:
                emptyInPlace = true;
                break;
            case TCheck::Aside:
                why = found.why;
                break;
            case TCheck::LeaveAlone:
                return leaveAlone(found.why);
            }
        } else if (isDamage(rc)) {
            why = u"the file is damaged ("_s + error + u')';
        } else {
            return leaveAlone(u"it cannot be opened ("_s + error + u')');
        }
    }

    if (!why.isEmpty()) {
        *restored = {};
        Close();
        const QString aside = AsidePath(path);
        if (!QFile::rename(path, aside) && !QDir().rename(path, aside)) {
            result.message = u"The tree in \"%1\" cannot be read (%2), and it cannot be moved "
                             "aside. It was left as it is; this window starts with an empty tree "
                             "and does not save it."_s.arg(shownPath, why);
            return result;
        }
        result.status = TStoreOpenResult::MovedAside;
        result.movedTo = aside;
        result.message = u"The saved tree in \"%1\" could not be read: %2. The file was moved to "
                         "\"%3\", and Vestaline starts with an empty tree."_s.arg(
                shownPath, why, QDir::toNativeSeparators(aside));
        // The log and its index go with the file they belong to. One left
        // behind would be taken for the new store's (SQLite deletes a log
        // beside an empty file): then no new store is made.
        for (const char *suffix : { "-wal", "-shm" }) {
            const QString side = path + QLatin1String(suffix);
            const QFileInfo sideInfo(side);
            if ((sideInfo.exists() || sideInfo.isSymLink()) && !QFile::rename(side, aside + QLatin1String(suffix))) {
                result.status = TStoreOpenResult::Unavailable;
                result.message += u"\n\nThe tree cannot be saved: \"%1\" cannot be moved beside it."_s.arg(
                        QDir::toNativeSeparators(side));
                return result;
            }
        }
    }

    QString error;
    bool madeFile = false;
    if (!emptyInPlace) {
        madeFile = makePrivateStoreFile(path, &error);
        if (madeFile && openFile(path, &error) != SQLITE_OK)
            Close();
    }
    if (!m_db || !createSchema(&error)) {
        Close();
        // A file that this attempt made but could not fill is no one's tree.
        if (madeFile && QFileInfo(path).size() == 0)
            QFile::remove(path);
        const QString text = u"The tree cannot be saved: \"%1\" cannot be made (%2)."_s.arg(shownPath, error);
        result.message = result.message.isEmpty() ? text : result.message + u"\n\n"_s + text;
        result.status = TStoreOpenResult::Unavailable;
        return result;
    }
    startWriting();
    if (result.status != TStoreOpenResult::MovedAside)
        result.status = TStoreOpenResult::Created;
    return result;
}

bool TSessionStore::read(TStoredSession *out, QString *error, int *code)
{
    // The error is taken before the rollback, which clears it.
    const auto fail = [&] {
        *error = lastError();
        *code = sqlite3_errcode(m_db);
        exec("ROLLBACK", nullptr);
        return false;
    };
    exec("BEGIN", nullptr);
    QList<TNodeRecord> rows;
    {
        TStatement stmt(m_db, "SELECT id, parent, position, url, title, caption, icon, unread, "
                              "expanded FROM node");
        if (!stmt) {
            return fail();
        }
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            sqlite3_stmt *s = stmt.get();
            TNodeRecord node;
            node.id = quint64(intColumn(s, 0));
            node.parentId = quint64(intColumn(s, 1));
            node.position = int(std::clamp<qint64>(intColumn(s, 2), 0, std::numeric_limits<int>::max()));
            node.url = textColumn(s, 3);
            node.title = textColumn(s, 4);
            node.customCaption = textColumn(s, 5);
            const qint64 icon = intColumn(s, 6);
            node.iconIndex = icon >= 0 && icon < IconCount ? int(icon) : 0;
            node.unread = intColumn(s, 7) != 0;
            node.expanded = intColumn(s, 8) != 0;
            // Id 0 stands for "no node"; such a row is nobody's.
            if (node.id != 0)
                rows.append(node);
        }
        if (rc != SQLITE_DONE) {
            return fail();
        }
    }
    {
        TStatement stmt(m_db, "SELECT current, selected, geometry, state, panes, splitter FROM session "
                              "WHERE id = 1");
        if (!stmt) {
            return fail();
        }
        int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_ROW) {
            sqlite3_stmt *s = stmt.get();
            out->session.currentId = quint64(intColumn(s, 0));
            out->session.selectedId = quint64(intColumn(s, 1));
            out->session.geometry = blobColumn(s, 2);
            out->session.windowState = int(intColumn(s, 3));
            out->session.panes = int(intColumn(s, 4));
            out->session.splitter = blobColumn(s, 5);
            rc = sqlite3_step(stmt.get());
        }
        if (rc != SQLITE_DONE) {
            return fail();
        }
    }
    {
        TStatement stmt(m_db, "SELECT node, history FROM instance ORDER BY node");
        if (!stmt) {
            return fail();
        }
        QSet<quint64> ids;
        ids.reserve(rows.size());
        for (const TNodeRecord &node : std::as_const(rows))
            ids.insert(node.id);
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            TInstanceRecord instance{ quint64(intColumn(stmt.get(), 0)), blobColumn(stmt.get(), 1) };
            // A history that is no blob is none; a row whose node is gone is
            // nobody's. Whether a blob reads back only the engine can tell.
            if (!instance.history.isEmpty() && ids.contains(instance.nodeId))
                out->instances.append(std::move(instance));
        }
        if (rc != SQLITE_DONE) {
            return fail();
        }
    }
    exec("COMMIT", nullptr);
    out->nodes = TreeOrder(std::move(rows));
    return true;
}

bool TSessionStore::Write(const TStoreBatch &batch, QString *error)
{
    return Write(std::span(&batch, 1), error);
}

bool TSessionStore::Write(std::span<const TStoreBatch> batches, QString *error)
{
    if (!m_db) {
        *error = u"the store is not open"_s;
        return false;
    }
    if (std::all_of(batches.begin(), batches.end(), [](const TStoreBatch &b) { return b.isEmpty(); }))
        return true;
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    for (const TStoreBatch &batch : batches) {
        if (!apply(batch, error)) {
            exec("ROLLBACK", nullptr);
            return false;
        }
    }
    if (!exec("COMMIT", error)) {
        exec("ROLLBACK", nullptr);
        return false;
    }
    return true;
}

bool TSessionStore::apply(const TStoreBatch &batch, QString *error)
{
    const auto fail = [&](const QString &why) {
        *error = why;
        return false;
    };
    if (batch.replaceAll && !exec("DELETE FROM node; DELETE FROM instance", error))
        return fail(*error);
    if (!batch.nodes.isEmpty()) {
        TStatement stmt(m_db, "INSERT OR REPLACE INTO node(id, parent, position, url, title, "
                              "caption, icon, unread, expanded) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                              "?7, ?8, ?9)");
        if (!stmt)
            return fail(lastError());
        for (const TNodeRecord &node : batch.nodes) {
            stmt.bind(1, qint64(node.id));
            stmt.bind(2, qint64(node.parentId));
            stmt.bind(3, qint64(node.position));
            stmt.bind(4, node.url);
            stmt.bind(5, node.title);
            stmt.bind(6, node.customCaption);
            stmt.bind(7, qint64(node.iconIndex));
            stmt.bind(8, qint64(node.unread));
            stmt.bind(9, qint64(node.expanded));
            if (stmt.run() != SQLITE_DONE)
                return fail(lastError());
        }
    }
    // The pages' texts, in a savepoint of their own: an index of texts that
    // SQLite finds damaged loses the batch's texts, never the tree.
    if (batch.replaceAll || !batch.pageTexts.isEmpty() || !batch.removedBranches.isEmpty()) {
        if (!exec("SAVEPOINT texts", error))
            return fail(*error);
        bool damaged = false;
        if (!applyTexts(batch, error, &damaged)) {
            if (!damaged)
                return fail(*error);
            qWarning("The index of page texts is damaged; the texts of this change are not kept: %s",
                     qPrintable(*error));
            if (!exec("ROLLBACK TO texts", error))
                return fail(*error);
        }
        if (!exec("RELEASE texts", error))
            return fail(*error);
    }
    if (!batch.removedBranches.isEmpty()) {
        // UNION, not UNION ALL: parent links that run in a circle end the walk.
        TStatement stmt(m_db, "WITH RECURSIVE branch(id) AS (SELECT ?1 UNION SELECT node.id FROM "
                              "node JOIN branch ON node.parent = branch.id) DELETE FROM node WHERE id "
                              "IN branch");
        if (!stmt)
            return fail(lastError());
        for (quint64 id : batch.removedBranches) {
            stmt.bind(1, qint64(id));
            if (stmt.run() != SQLITE_DONE)
                return fail(lastError());
        }
        if (!exec("DELETE FROM instance WHERE node NOT IN (SELECT id FROM node)", error))
            return fail(*error);
    }
    if (batch.session) {
        TStatement stmt(m_db, "INSERT OR REPLACE INTO session(id, current, selected, geometry, state, "
                              "panes, splitter) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6)");
        if (!stmt)
            return fail(lastError());
        const TSessionState &s = *batch.session;
        stmt.bind(1, qint64(s.currentId));
        stmt.bind(2, qint64(s.selectedId));
        stmt.bind(3, s.geometry);
        stmt.bind(4, qint64(s.windowState));
        stmt.bind(5, qint64(s.panes));
        stmt.bind(6, s.splitter);
        if (stmt.run() != SQLITE_DONE)
            return fail(lastError());
    }
    if (!batch.removedInstances.isEmpty()) {
        TStatement stmt(m_db, "DELETE FROM instance WHERE node = ?1");
        if (!stmt)
            return fail(lastError());
        for (quint64 id : batch.removedInstances) {
            stmt.bind(1, qint64(id));
            if (stmt.run() != SQLITE_DONE)
                return fail(lastError());
        }
    }
    if (!batch.instances.isEmpty()) {
        TStatement stmt(m_db, "INSERT OR REPLACE INTO instance(node, history) VALUES (?1, ?2)");
        if (!stmt)
            return fail(lastError());
        for (const TInstanceRecord &instance : batch.instances) {
            stmt.bind(1, qint64(instance.nodeId));
            stmt.bind(2, instance.history);
            if (stmt.run() != SQLITE_DONE)
                return fail(lastError());
        }
    }
    return true;
}

bool TSessionStore::applyTexts(const TStoreBatch &batch, QString *error, bool *damaged)
{
    const auto failText = [&](const QString &why) {
        *error = why;
        *damaged = (sqlite3_errcode(m_db) & 0xff) == SQLITE_CORRUPT;
        return false;
    };
    // A replaced tree keeps the texts of the nodes it still has (ids stay).
    if (batch.replaceAll && !exec("DELETE FROM pagetext WHERE rowid NOT IN (SELECT id FROM node)", error))
        return failText(*error);
    if (!batch.pageTexts.isEmpty()) {
        // Before the removed branches' texts go, so that a text of a node
        // removed in the same batch goes with it; a node no longer stored
        // keeps no text.
        TStatement forget(m_db, "DELETE FROM pagetext WHERE rowid = ?1");
        TStatement keep(m_db, "INSERT INTO pagetext(rowid, text) SELECT ?1, ?2 WHERE EXISTS "
                              "(SELECT 1 FROM node WHERE id = ?1)");
        if (!forget || !keep)
            return failText(lastError());
        for (const TPageTextRecord &page : batch.pageTexts) {
            forget.bind(1, qint64(page.nodeId));
            if (forget.run() != SQLITE_DONE)
                return failText(lastError());
            if (page.text.isEmpty())
                continue;
            keep.bind(1, qint64(page.nodeId));
            // The filter marks the words it found with two characters of the
            // private use area: a page's own would pass for such marks.
            QString text = page.text;
            if (text.contains(QChar(0xE000)) || text.contains(QChar(0xE001))) {
                text.remove(QChar(0xE000));
                text.remove(QChar(0xE001));
            }
            keep.bind(2, text);
            if (keep.run() != SQLITE_DONE)
                return failText(lastError());
        }
    }
    if (!batch.removedBranches.isEmpty()) {
        // The removed branches' texts, while their nodes still say which.
        TStatement texts(m_db, "WITH RECURSIVE branch(id) AS (SELECT ?1 UNION SELECT node.id FROM "
                               "node JOIN branch ON node.parent = branch.id) DELETE FROM pagetext WHERE "
                               "rowid IN branch");
        if (!texts)
            return failText(lastError());
        for (quint64 id : batch.removedBranches) {
            texts.bind(1, qint64(id));
            if (texts.run() != SQLITE_DONE)
                return failText(lastError());
        }
    }
    return true;
}

QList<TNodeRecord> TreeOrder(QList<TNodeRecord> rows)
{
    // Siblings together, in their order; ids are unique in a store (they are
    // its key), so the order is total. The rows stay where they are: only
    // their numbers are sorted.
    std::vector<qsizetype> order(size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i)
        order[size_t(i)] = i;
    std::sort(order.begin(), order.end(), [&rows](qsizetype a, qsizetype b) {
        const TNodeRecord &x = rows.at(a);
        const TNodeRecord &y = rows.at(b);
        return std::tie(x.parentId, x.position, x.id) < std::tie(y.parentId, y.position, y.id);
    });
    QSet<quint64> ids;
    ids.reserve(rows.size());
    // The first place in order of each parent's children; the rest follow it.
    QHash<quint64, qsizetype> firstChild;
    for (qsizetype i = qsizetype(order.size()) - 1; i >= 0; --i) {
        const TNodeRecord &row = rows.at(order[size_t(i)]);
        ids.insert(row.id);
        firstChild.insert(row.parentId, i);
    }
    const auto at = [&](qsizetype place) -> const TNodeRecord & { return rows.at(order[size_t(place)]); };

    QList<TNodeRecord> ordered;
    ordered.reserve(rows.size());
    std::vector<bool> placed(order.size(), false);
    int rootPosition = 0;
    // Appends the branch at place root, under parent, depth first.
    const auto placeBranch = [&](qsizetype root, quint64 parent, int position) {
        struct TFrame
        {
            qsizetype place;
            int next;     // the next child place to look at
            int position; // the position the next placed child gets
        };
        std::vector<TFrame> stack;
        TNodeRecord top = at(root);
        top.parentId = parent;
        top.position = position;
        placed[size_t(root)] = true;
        ordered.append(top);
        stack.push_back({ root, 0, 0 });
        while (!stack.empty()) {
            TFrame &frame = stack.back();
            const quint64 id = at(frame.place).id;
            const qsizetype first = firstChild.value(id, -1);
            const qsizetype child = first < 0 ? -1 : first + frame.next;
            if (child < 0 || child >= qsizetype(order.size()) || at(child).parentId != id) {
                stack.pop_back();
                continue;
            }
            ++frame.next;
            // Only a row caught in a circle can have been placed already.
            if (placed[size_t(child)])
                continue;
            TNodeRecord node = at(child);
            node.position = frame.position++;
            placed[size_t(child)] = true;
            ordered.append(node);
            stack.push_back({ child, 0, 0 });
        }
    };
    for (qsizetype i = 0; i < qsizetype(order.size()) && at(i).parentId == 0; ++i)
        placeBranch(i, 0, rootPosition++);
    // Rows whose parent is missing, then rows caught in circles, become roots.
    for (int pass = 0; pass < 2; ++pass) {
        for (qsizetype i = 0; i < qsizetype(order.size()); ++i) {
            if (placed[size_t(i)])
                continue;
            if (pass == 0 && ids.contains(at(i).parentId))
                continue;
            placeBranch(i, 0, rootPosition++);
        }
    }
    return ordered;
}

bool MakePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(QDir(folder).absolutePath()));
    struct stat st {};
    const bool there = ::stat(path.constData(), &st) == 0;
    for (qsizetype at = path.indexOf('/', 1); !there; at = path.indexOf('/', at + 1)) {
        const QByteArray part = at < 0 ? path : path.left(at);
        if (::mkdir(part.constData(), 0700) == 0)
            ::chmod(part.constData(), 0700); // the umask may have taken the owner's bits
        else if (errno != EEXIST)
            return false;
        if (at < 0)
            break;
    }
    if ((!there && ::stat(path.constData(), &st) != 0) || !S_ISDIR(st.st_mode))
        return false;
    if ((st.st_mode & 07777) != 0700)
        ::chmod(path.constData(), 0700);
    return true;
}

QString AsidePath(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString aside = path + u".unreadable-"_s + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = path + u".unreadable-"_s + stamp + u'-' + QString::number(n);
    return aside;
}
