#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// One download of this session, as the downloads window shows it.
struct TDownloadEntry
{
    enum State { Running, Finished, Cancelled, Failed };

    quint64 id = 0;      // the list's own, never reused
    QString fileName;    // the name the file gets
    QUrl url;            // what it fetches
    QString path;        // where the file goes
    qint64 receivedBytes = 0;
    qint64 totalBytes = -1; // below 0 while the size is unknown
    State state = Running;
    QString error;          // why a failed download failed, in words
    QDateTime started;

    bool CanCancel() const { return state == Running; }
    bool CanRetry() const { return state == Failed || state == Cancelled; }
    bool operator==(const TDownloadEntry &) const = default;
};

// The downloads of this session, of every window, in the order they started:
// one entry per download, whichever engine fetches it. The engine's side adds
// each download the user accepted and updates it; the window asks for Cancel
// and Retry, which the engine does through the hooks it installed (none
// installed: nothing happens).
class TDownloadList : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The process's list.
    static TDownloadList &Instance();

    struct THooks
    {
        // Stops the running download.
        std::function<void(const TDownloadEntry &entry)> cancel;
        // Fetches the entry's address again into its path, asking nothing;
        // the engine then updates the entry as it goes.
        std::function<void(const TDownloadEntry &entry)> retry;
    };
    void SetHooks(THooks hooks) { m_hooks = std::move(hooks); }

    // Adds a download; its id and, when unset, its start are given here.
    // Returns the id.
    quint64 Add(TDownloadEntry entry);
    // Replaces the entry of the same id (its start kept); changed only when
    // something differs. An unknown id is ignored.
    void Update(const TDownloadEntry &entry);

    const QList<TDownloadEntry> &Entries() const { return m_entries; }
    // The entry of that id, or null.
    const TDownloadEntry *Find(quint64 id) const;

    // The user's commands: each acts only when the entry's state allows it.
    // Retry shows the entry running again at once, so that a second Retry
    // before the engine answers starts nothing more.
    void Cancel(quint64 id);
    void Retry(quint64 id);

Q_SIGNALS:
    void added(quint64 id);
    void changed(quint64 id);

private:
    TDownloadEntry *find(quint64 id);

    QList<TDownloadEntry> m_entries;
    quint64 m_lastId = 0;
    THooks m_hooks;
};

// Where a download goes without asking: a file name from the site is hostile.

// The file name a suggested one comes to: its last path part, without the
// characters file systems or the desktop trip over (controls, direction
// marks, slashes), without leading dots (no hidden files) or trailing dots
// and spaces, at most MaxNameBytes long in UTF-8 with its extension kept;
// "download" when nothing is left.
QString SafeDownloadName(const QString &suggested);
constexpr int MaxNameBytes = 200;

// The path in folder for a file named name (made safe first) that no file
// takes yet: "name.ext", else "name (1).ext", "name (2).ext", ...; taken
// tells whether a path is in use (by default: the file exists).
QString UniqueDownloadPath(const QString &folder, const QString &name,
                           const std::function<bool(const QString &path)> &taken = {});
