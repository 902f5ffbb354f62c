// What a read bookmarks file makes of the tree, at its limit of entries: up
// to it the branch is made, beyond it nothing, with a message.

#include "tree/bookmarkstree.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestBookmarksTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entryLimit_data()
    {
        QTest::addColumn<qsizetype>("entries");
        QTest::newRow("at the limit") << MaxBookmarkEntries;
        QTest::newRow("one more") << MaxBookmarkEntries + 1;
    }
    void entryLimit()
    {
        QFETCH(qsizetype, entries);
        TBookmarksResult file;
        file.entries.append({ 0, true, u"top"_s, {}, 0 });
        for (qsizetype i = 1; i < entries; ++i)
            file.entries.append({ 1, false, {}, u"http://h/"_s + QString::number(i), 0 });
        file.folders = 1;
        file.links = entries - 1;
        const TBookmarksBranch branch = BookmarksBranch(file, u"f"_s, {});
        if (entries <= MaxBookmarkEntries) {
            QCOMPARE(branch.error, QString());
            QCOMPARE(branch.nodes.size(), entries);
        } else {
            QCOMPARE(branch.error, u"The file holds more than 200000 bookmarks and folders; nothing was imported."_s);
            QVERIFY(branch.nodes.isEmpty());
        }
    }
};

QTEST_MAIN(TestBookmarksTree)
#include "tst_bookmarkstree.moc"
