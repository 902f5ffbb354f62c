#include "web/sitedata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {
QString &folder()
{
    static QString folder;
    return folder;
}

// The note of a clearing that waits for the next start, in the site data
// folder.
QString markPath(const QString &folder)
{
    return QDir(folder).filePath(u"clear-site-stores"_s);
}

// What the storage folder keeps through a clearing: the cookies and visited
// links, which the engine clears while it runs (what a site set after that
// stays), the engine's preferences, the pages' history and icons (the
// user's, not the sites'), and its graphics cache.
bool keptThroughClearing(const QString &name)
{
    static const QStringList kept = { u"Cookies"_s, u"Cookies-journal"_s, u"Visited Links"_s,
                                      u"user_prefs.json"_s, u"History"_s, u"History-journal"_s,
                                      u"Favicons"_s, u"Favicons-journal"_s, u"GPUCache"_s };
    return kept.contains(name);
}

// Removes the entry: a file or a link as itself, a folder with what it
// holds (QDir::removeRecursively removes the links inside, never what they
// point to).
bool removeEntry(const QFileInfo &entry)
{
    if (entry.isDir() && !entry.isSymLink())
        return QDir(entry.filePath()).removeRecursively();
    return QFile::remove(entry.filePath());
}
} // namespace

void SetSiteDataFolder(const QString &path)
{
    folder() = path;
}

QString SiteDataFolder()
{
    return folder();
}

QString SiteDataFolderIn(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("sitedata"));
}

bool MarkSiteStoresForClearing(const QString &folder)
{
    QFile mark(markPath(folder));
    return mark.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool ClearMarkedSiteStores(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo::exists(markPath(folder)))
        return true;
    bool cleared = true;
    // The sites' stores in storage, and everything in the HTTP cache.
    for (const auto &[name, keep] : { std::pair{ u"storage"_s, true }, std::pair{ u"cache"_s, false } }) {
        const QFileInfo place(QDir(folder).filePath(name));
        if (place.isSymLink()) {
            // Not a folder of the program's own: the link goes, and the
            // profile makes a new folder in its place.
            if (!QFile::remove(place.filePath()))
                cleared = false;
        } else if (place.isDir()) {
            const QFileInfoList entries = QDir(place.filePath())
                                                  .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                 | QDir::NoDotAndDotDot);
            for (const QFileInfo &entry : entries) {
                if (!(keep && keptThroughClearing(entry.fileName())) && !removeEntry(entry))
                    cleared = false;
            }
        }
    }
    // A store that would not go is tried again at the next start.
    return cleared && QFile::remove(markPath(folder));
}
