#pragma once

#include "tree/noderecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <span>

struct sqlite3;

// What the window keeps besides its tree: the current and selected node, its
// geometry and state, and which panes show.
struct TSessionState
{
    quint64 currentId = 0;
    quint64 selectedId = 0;
    QByteArray geometry; // QWidget::saveGeometry
    int windowState = 0; // Qt::WindowStates
    int panes = 0;       // TPane bits
    QByteArray splitter; // QSplitter::saveState

    enum TPane { TreePane = 1, AddressPane = 2, StatusPane = 4 };

    friend bool operator==(const TSessionState &, const TSessionState &) = default;
};

// The browser instance kept for a node: the engine's history of it, kept
// opaque. Whether it reads back is for the engine to find out when the node
// is shown again.
struct TInstanceRecord
{
    quint64 nodeId = 0;
    QByteArray history;

    friend bool operator==(const TInstanceRecord &, const TInstanceRecord &) = default;
};

// The visible text of a node's page, kept for finding the node by what its
// page said. An empty text forgets the node's text.
struct TPageTextRecord
{
    quint64 nodeId = 0;
    QString text;

    friend bool operator==(const TPageTextRecord &, const TPageTextRecord &) = default;
};

// The changes of one transaction. Nodes are written whole; a removed branch is
// named by its root and deleted with everything stored below it. Nodes are
// written before branches are removed, so a node moved out of a branch that
// is removed in the same batch survives.
struct TStoreBatch
{
    bool replaceAll = false; // the tree was replaced: forget every stored node first
    QList<TNodeRecord> nodes{};
    QList<quint64> removedBranches{};
    std::optional<TSessionState> session{};
    QList<TInstanceRecord> instances{};
    QList<quint64> removedInstances{};
    // Page texts replace what was kept for their nodes; a removed branch and
    // a replaced tree take their nodes' texts with them.
    QList<TPageTextRecord> pageTexts{};

    bool isEmpty() const
    {
        return !replaceAll && nodes.isEmpty() && removedBranches.isEmpty() && !session
                && instances.isEmpty() && removedInstances.isEmpty() && pageTexts.isEmpty();
    }
};

// A stored session as read back. The nodes come depth first, each before its
// children, with positions counted 0, 1, 2 among siblings; the instances by
// node id, each on a node that was read and with a history.
struct TStoredSession
{
    QList<TNodeRecord> nodes;
    TSessionState session;
    QList<TInstanceRecord> instances;
};

// The outcome of opening the store.
struct TStoreOpenResult
{
    enum TStatus {
        Opened,     // an existing store, read back
        Created,    // no store yet: a new, empty one
        MovedAside, // the file could not be read; moved aside, a new one made
        Unavailable // nothing can be saved (see message)
    };
    TStatus status = Unavailable;
    // For MovedAside and Unavailable: what happened, for a message box.
    QString message;
    // For MovedAside: where the unreadable file is now.
    QString movedTo;
};

// The tree's store: one SQLite database in WAL mode. Used from one thread at
// a time (the writer's thread once the window runs).
class TSessionStore
{
public:
    static constexpr int SchemaVersion = 2;

    TSessionStore();
    ~TSessionStore();
    TSessionStore(const TSessionStore &) = delete;
    TSessionStore &operator=(const TSessionStore &) = delete;

    // The store's file in the user's data folder.
    static QString DefaultPath();

    // Opens the store at path and reads it into restored, through SQLite
    // and its write-ahead log (a busy timeout of 3 s), after a check: the
    // application id, the schema version and PRAGMA quick_check. Only a
    // file SQLite finds damaged or no database, a database of another
    // program, one holding node ids above MaxNodeId or a folder in its place
    // is moved aside (never overwritten or deleted; its log and index go
    // with it, since SQLite would delete a log left beside the new file) and
    // a new store made in its place, its file made 0600 before SQLite opens
    // it. A store of a newer schema, and any
    // file SQLite cannot read now (busy, locked, an input or output error,
    // no memory or disk space, no access), is left as it is and nothing is
    // saved (Unavailable). An empty file, or a database without tables (a
    // first start cut off), becomes the store. The store's
    // folder is made private to the user, its files too.
    TStoreOpenResult Open(const QString &path, TStoredSession *restored);
    bool IsOpen() const { return m_db != nullptr; }
    QString Path() const { return m_path; }

    // Writes the batch in one transaction. On failure nothing of it is
    // written and error says why.
    bool Write(const TStoreBatch &batch, QString *error);
    // Writes the batches one after the other, in one transaction.
    bool Write(std::span<const TStoreBatch> batches, QString *error);

    void Close();

private:
    // SQLite's result code; error says why it is not SQLITE_OK.
    int openFile(const QString &path, QString *error);
    // What a look at the open file found.
    struct TCheck
    {
        enum TKind {
            Readable,  // a store of ours, read
            Empty,     // no tables and no data: the store is made in it
            Aside,     // damaged, or no store of ours: moved aside
            LeaveAlone // a newer store, or one that cannot be read now
        } kind;
        QString why;
    };
    // Checks the open file and reads it into restored.
    TCheck check(TStoredSession *restored);
    bool pragmaValue(const char *sql, qint64 *value);
    bool createSchema(QString *error);
    // Settings of a store in use, and private modes for its files.
    void startWriting();
    // On failure, error and code say SQLite's why.
    bool read(TStoredSession *out, QString *error, int *code);
    // One batch's changes, inside a transaction.
    bool apply(const TStoreBatch &batch, QString *error);
    // The batch's page texts: kept, replaced, gone with their nodes. A
    // failure because SQLite finds the index damaged says so in damaged.
    bool applyTexts(const TStoreBatch &batch, QString *error, bool *damaged);
    bool exec(const char *sql, QString *error);
    QString lastError() const;

    sqlite3 *m_db = nullptr;
    QString m_path;
};

// Puts stored node rows into tree order: depth first, each node before its
// children, siblings by position then id, positions renumbered 0, 1, 2. A
// node whose parent is not among them becomes a root node (after the others);
// nodes that only lead to each other in a circle are broken up the same way.
QList<TNodeRecord> TreeOrder(QList<TNodeRecord> rows);

// The path a file unreadable at path is moved to: beside it, with the time
// and, where needed, a number appended.
QString AsidePath(const QString &path);

// Makes folder, and any folder above it that is missing, with no access for
// other users (0700 whatever the umask), and takes theirs away from folder
// itself if it had any: the data folder holds addresses and form values.
// False when it is not a folder afterwards.
bool MakePrivateFolder(const QString &folder);
