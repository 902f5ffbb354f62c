// Clearing the sites' stores at the next start, on a site data folder in a
// temporary folder beside a folder of other files: what goes, what stays,
// and that links out of the storage folder are removed, never followed.

#include "web/sitedata.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Every entry under root, its path from root, links not followed.
QStringList entries(const QString &root)
{
    QStringList found;
    // Hidden and System widen the listing to dot files and broken links, so a leftover of either
    // kind shows up. Without FollowSymlinks, a linked folder is listed under its own name but not
    // entered.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order, and the caller compares whole lists.
    found.sort();
    return found;
}

bool makeFile(const QString &path)
{
    // The folders come first, since open() doesn't create them; a failure at any step gives false.
    // The byte reaches the disk when file closes on return.
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}
} // namespace

class TestSiteStores : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clearAtNextStart_data();
    void clearAtNextStart();
};

// Each row lists the whole tree expected after the clearing, relative to the temporary folder, so
// both a missing entry and one left over fail the comparison.
void TestSiteStores::clearAtNextStart_data()
{
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("storageIsLink");
    QTest::addColumn<QStringList>("expected");

    // Around the site data folder: the data folder's other files, and a
    // folder that links from the storage point to.
    const QStringList outside = { u"data/tree.sqlite"_s, u"elsewhere"_s, u"elsewhere/IndexedDB"_s,
                                  u"elsewhere/IndexedDB/db"_s, u"elsewhere/mine.txt"_s };
    const QStringList cache = { u"data/sitedata/cache"_s, u"data/sitedata/cache/Cache"_s,
                                u"data/sitedata/cache/Cache/data_0"_s };
    // These lie directly in the storage folder beside the stores and must survive a marked
    // clearing.
    const QStringList kept = { u"data/sitedata/storage/Cookies"_s, u"data/sitedata/storage/Cookies-journal"_s,
                               u"data/sitedata/storage/Visited Links"_s,
                               u"data/sitedata/storage/user_prefs.json"_s };
    // Both links belong here: a marked clearing removes them, while their targets, listed in
    // outside, stay.
    const QStringList stores = { u"data/sitedata/storage/IndexedDB"_s,
                                 u"data/sitedata/storage/IndexedDB/http_127.0.0.1_80.indexeddb.leveldb"_s,
                                 u"data/sitedata/storage/Local Storage"_s,
                                 u"data/sitedata/storage/Local Storage/leveldb"_s,
                                 u"data/sitedata/storage/Local Storage/leveldb/000003.log"_s,
                                 u"data/sitedata/storage/Service Worker"_s,
                                 u"data/sitedata/storage/Service Worker/Database"_s,
                                 u"data/sitedata/storage/linked"_s,
                                 u"data/sitedata/storage/linked-file"_s };
    const QStringList folders = { u"data"_s, u"data/sitedata"_s, u"data/sitedata/storage"_s };
    const QString mark = u"data/sitedata/clear-site-stores"_s;

    // Gives the joined groups the order that entries() produces.
    auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    QTest::newRow("not marked: nothing goes")
            << false << false << sorted(outside + cache + folders + kept + stores);
    // The cache folder itself stays, emptied. The mark is in no expected list, so it must be gone
    // after the clearing.
    QTest::newRow("marked: the stores, the cache's files and the mark go")
            << true << false << sorted(outside + folders + kept + QStringList{ u"data/sitedata/cache"_s });
    // The storage entry is absent because the link itself goes, but all of elsewhere remains,
    // which it wouldn't if the link were followed.
    QTest::newRow("marked, storage a link out: only the link goes")
            << true << true << sorted(outside + QStringList{ u"data"_s, u"data/sitedata"_s, u"data/sitedata/cache"_s });
}

void TestSiteStores::clearAtNextStart()
{
    QFETCH(bool, marked);
    QFETCH(bool, storageIsLink);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    const QString folder = SiteDataFolderIn(dir.filePath(u"data"_s));
    // The cache file also creates the site data folder, which must exist before a link can be made
    // in it.
    for (const QString &file : { u"data/tree.sqlite"_s, u"elsewhere/mine.txt"_s, u"elsewhere/IndexedDB/db"_s,
                                 u"data/sitedata/cache/Cache/data_0"_s })
        QVERIFY(makeFile(dir.filePath(file)));
    const QString storage = folder + u"/storage"_s;
    if (storageIsLink) {
        QVERIFY(QFile::link(dir.filePath(u"elsewhere"_s), storage));
    } else {
        for (const QString &file :
             { u"Cookies"_s, u"Cookies-journal"_s, u"Visited Links"_s, u"user_prefs.json"_s,
               u"IndexedDB/http_127.0.0.1_80.indexeddb.leveldb"_s, u"Local Storage/leveldb/000003.log"_s,
               u"Service Worker/Database"_s })
            QVERIFY(makeFile(storage + u'/' + file));
        // The files above have created the storage folder that takes these links.
        QVERIFY(QFile::link(dir.filePath(u"elsewhere"_s), storage + u"/linked"_s));
        QVERIFY(QFile::link(dir.filePath(u"elsewhere/mine.txt"_s), storage + u"/linked-file"_s));
    }
    if (marked)
        QVERIFY(MarkSiteStoresForClearing(folder));

    // Success is expected without a mark too, where there is nothing to do.
    QVERIFY(ClearMarkedSiteStores(folder));
    QCOMPARE(entries(root), expected);
    // Done once: the next start clears nothing of what came since.
    QVERIFY(makeFile(storage + u"/Local Storage/leveldb/000004.log"_s));
    // Where storage was a link, makeFile() has just made a real folder in its place, so this holds
    // for that row too.
    QVERIFY(ClearMarkedSiteStores(folder));
    QVERIFY(QFile::exists(storage + u"/Local Storage/leveldb/000004.log"_s));
}

QTEST_GUILESS_MAIN(TestSiteStores)
#include "tst_sitestores.moc"
