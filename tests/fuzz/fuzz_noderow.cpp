// Fuzz target: reading the store. The input is either a whole store file or
// node rows of any values and types, written into a real store behind the
// program's back. Opening must never crash, and a store that opens gives a
// tree: unique ids, each parent before its children, positions 0, 1, 2 among
// siblings, icons in range, and every stored node with an id in it; and the
// instances: each on a node of the tree, once, with a history.

#include "fuzzdriver.h"

#include "store/sessionstore.h"
#include "tree/noderecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Reads values off the input: a type byte, then the value.
class TReader
{
public:
    TReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) { }
    bool atEnd() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    QByteArray bytes(size_t n)
    {
        n = std::min(n, m_size - std::min(m_at, m_size));
        QByteArray out(reinterpret_cast<const char *>(m_data + m_at), qsizetype(n));
        m_at += n;
        return out;
    }

    void bindValue(sqlite3_stmt *stmt, int column)
    {
        switch (byte() % 6) {
        case 0: { // a small integer, where ids and positions meet
            sqlite3_bind_int64(stmt, column, qint64(int8_t(byte())));
            break;
        }
        case 1: {
            qint64 v = 0;
            const QByteArray b = bytes(8);
            std::memcpy(&v, b.constData(), size_t(b.size()));
            sqlite3_bind_int64(stmt, column, v);
            break;
        }
        case 2: {
            double v = 0;
            const QByteArray b = bytes(8);
            std::memcpy(&v, b.constData(), size_t(b.size()));
            sqlite3_bind_double(stmt, column, v);
            break;
        }
        case 3: {
            const QByteArray b = bytes(byte() % 40);
            sqlite3_bind_text(stmt, column, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case 4: {
            const QByteArray b = bytes(byte() % 40);
            sqlite3_bind_blob(stmt, column, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            sqlite3_bind_null(stmt, column);
        }
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

QString workDir()
{
    // Memory-backed where there is one: a store is made per input.
    static QTemporaryDir dir(QDir(u"/dev/shm"_s).exists() ? u"/dev/shm/vl-fuzz-XXXXXX"_s : QString());
    return dir.path();
}

void checkTree(const TStoredSession &session, qint64 storedWithId)
{
    QHash<quint64, int> childCount; // children placed so far, per parent
    childCount.insert(0, 0);
    for (const TNodeRecord &node : session.nodes) {
        if (node.id == 0 || childCount.contains(node.id))
            qFatal("id %llu missing or repeated", static_cast<unsigned long long>(node.id));
        if (!childCount.contains(node.parentId))
            qFatal("node %llu before its parent", static_cast<unsigned long long>(node.id));
        if (node.position != childCount[node.parentId]++)
            qFatal("position %d out of order", node.position);
        if (node.iconIndex < 0 || node.iconIndex > 66)
            qFatal("icon %d", node.iconIndex);
        childCount.insert(node.id, 0);
    }
    if (storedWithId >= 0 && session.nodes.size() != storedWithId)
        qFatal("%lld nodes read of %lld stored", static_cast<long long>(session.nodes.size()),
               static_cast<long long>(storedWithId));
}

// Every instance read back lies on a node that was read, once, with a
// history; each stored one with a history on a node is read.
void checkInstances(const TStoredSession &session, qint64 instancesOnNodes)
{
    QSet<quint64> nodes;
    for (const TNodeRecord &node : session.nodes)
        nodes.insert(node.id);
    QSet<quint64> seen;
    for (const TInstanceRecord &instance : session.instances) {
        if (!nodes.contains(instance.nodeId))
            qFatal("instance on %llu, no node", static_cast<unsigned long long>(instance.nodeId));
        if (seen.contains(instance.nodeId))
            qFatal("two instances on %llu", static_cast<unsigned long long>(instance.nodeId));
        if (instance.history.isEmpty())
            qFatal("an instance without a history");
        seen.insert(instance.nodeId);
    }
    if (instancesOnNodes >= 0 && session.instances.size() != instancesOnNodes)
        qFatal("%lld instances read of %lld stored", static_cast<long long>(session.instances.size()),
               static_cast<long long>(instancesOnNodes));
}

} // namespace

QList<QByteArray> FuzzSeeds()
{
    // Rows mode: three rows of nine values: small ids and parents.
    QByteArray rows("\x01");
    const char row1[] = { 0, 1, 0, 0, 0, 0, 3, 3, 'a', ':', '1', 3, 1, 'T', 3, 0, 0, 5, 0, 1, 0, 0 };
    const char row2[] = { 0, 2, 0, 1, 0, 0, 3, 3, 'b', ':', '2', 3, 1, 'U', 3, 0, 0, 70, 0, 0, 0, 1 };
    const char row3[] = { 0, 3, 0, 2, 0, 0, 4, 2, 'x', 'y', 2, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1, 0, 1, 0, 1 };
    rows.append(row1, sizeof row1).append(row2, sizeof row2).append(row3, sizeof row3);
    // Node and instance rows: a selector byte before each row (0: an
    // instance), then its values.
    QByteArray mixed("\x02");
    mixed.append('\x01').append(row1, sizeof row1).append('\x01').append(row2, sizeof row2);
    const char instance1[] = { 0, 0, 1, 4, 3, 'h', 'i', 's' };
    const char instance2[] = { 0, 0, 9, 4, 2, 'x', 'y' };
    const char instance3[] = { 0, 0, 2, 3, 1, 't' };
    mixed.append(instance1, sizeof instance1).append(instance2, sizeof instance2).append(instance3, sizeof instance3);
    return { rows, mixed };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = workDir() + u"/tree.sqlite"_s;
    for (const QFileInfo &entry : QDir(workDir()).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == u"blank"_s)
            continue;
        if (entry.isDir())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }

    qint64 storedWithId = -1;
    qint64 instancesOnNodes = -1;
    qint64 idsOutOfRange = 0;
    if (size > 0 && data[0] % 4 == 0) {
        // The bytes are the file.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    } else {
        // A new store of the program's own making, made once and copied.
        static const QString blank = [] {
            const QString made = workDir() + u"/blank/tree.sqlite"_s;
            QDir().mkpath(workDir() + u"/blank"_s);
            TSessionStore store;
            TStoredSession empty;
            if (store.Open(made, &empty).status != TStoreOpenResult::Created)
                qFatal("a new store was not made");
            store.Close();
            sqlite3 *db = nullptr;
            sqlite3_open(QFile::encodeName(made).constData(), &db);
            sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            return made;
        }();
        if (!QFile::copy(blank, path))
            qFatal("cannot copy the blank store");
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO node VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", -1, &stmt, nullptr);
        sqlite3_stmt *instance = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO instance VALUES (?1, ?2)", -1, &instance, nullptr);
        // Odd first bytes: node rows only; even ones mix in instance rows.
        const bool instances = size > 0 && data[0] % 2 == 0;
        TReader reader(data + (size ? 1 : 0), size ? size - 1 : 0);
        for (int rows = 0; !reader.atEnd() && rows < 64; ++rows) {
            sqlite3_stmt *row = instances && reader.byte() % 3 == 0 ? instance : stmt;
            for (int column = 1; column <= sqlite3_bind_parameter_count(row); ++column)
                reader.bindValue(row, column);
            sqlite3_step(row); // a row the table's rules refuse is left out
            sqlite3_reset(row);
        }
        sqlite3_finalize(stmt);
        sqlite3_finalize(instance);
        sqlite3_stmt *count = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM node WHERE id != 0", -1, &count, nullptr);
        if (sqlite3_step(count) == SQLITE_ROW)
            storedWithId = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
        // Ids that would leave no room for new ones (read back as unsigned).
        sqlite3_prepare_v2(db, "SELECT count(*) FROM node WHERE id < 0 OR id > ?1", -1, &count, nullptr);
        sqlite3_bind_int64(count, 1, sqlite3_int64(MaxNodeId));
        if (sqlite3_step(count) == SQLITE_ROW)
            idsOutOfRange = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
        sqlite3_prepare_v2(db, "SELECT count(*) FROM instance WHERE typeof(history) = 'blob' AND "
                               "length(history) > 0 AND node IN (SELECT id FROM node WHERE id != 0)",
                           -1, &count, nullptr);
        if (sqlite3_step(count) == SQLITE_ROW)
            instancesOnNodes = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
        sqlite3_close(db);
    }

    TSessionStore store;
    TStoredSession session;
    const TStoreOpenResult result = store.Open(path, &session);
    if (result.status == TStoreOpenResult::Opened) {
        checkTree(session, storedWithId);
        checkInstances(session, instancesOnNodes);
    }
    else if (!session.nodes.isEmpty())
        qFatal("a store that did not open gave nodes");
    else if (idsOutOfRange > 0 && result.status != TStoreOpenResult::MovedAside)
        qFatal("a store with ids out of range was not set aside: %s", qPrintable(result.message));
    else if (storedWithId >= 0 && idsOutOfRange == 0)
        qFatal("a store of the program's own making did not open: %s", qPrintable(result.message));
    return 0;
}
