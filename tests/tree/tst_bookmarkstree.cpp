// What a read bookmarks file makes of the tree, at its limit of entries: up
// to it the file is read and the branch made, beyond it nothing, with a
// message.

#include "tree/bookmarkstree.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestBookmarksTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The limit counts folders and links, not links skipped for want of an
    // address; reading ends at the first entry beyond it.
    void entryLimit_data()
    {
        QTest::addColumn<qsizetype>("entries");
        QTest::addColumn<QByteArray>("last");
        QTest::newRow("at the limit") << MaxBookmarkEntries << "<DT><A HREF=h:z>z</A>"_ba;
        QTest::newRow("at the limit, and links without an address")
                << MaxBookmarkEntries
                << "<DT><A HREF=h:z>z</A><DT><A>none</A><DT><A HREF=\"\">empty</A>"_ba;
        QTest::newRow("one link more") << MaxBookmarkEntries + 1 << "<DT><A HREF=h:z>z</A>"_ba;
        QTest::newRow("one folder more") << MaxBookmarkEntries + 1 << "<DT><H3>z</H3>"_ba;
    }
    void entryLimit()
    {
        QFETCH(qsizetype, entries);
        QFETCH(QByteArray, last);
        // A folder holding the links, the last entry after them.
        QByteArray text = "<!DOCTYPE NETSCAPE-Bookmark-file-1><DL><DT><H3>top</H3><DL>";
        for (qsizetype i = 2; i < entries; ++i)
            text += "<DT><A HREF=http://h/" + QByteArray::number(i) + ">x</A>";
        text += last + "</DL></DL>";
        const TBookmarksResult file = ReadBookmarksFile(text);
        const TBookmarksBranch branch = BookmarksBranch(file, u"f"_s, {});
        if (entries <= MaxBookmarkEntries) {
            QCOMPARE(file.error, QString());
            QCOMPARE(file.entries.size(), entries);
            QCOMPARE(branch.error, QString());
            QCOMPARE(branch.nodes.size(), entries - 1); // the link to "h:z" loads no page
        } else {
            QCOMPARE(
                    file.error,
                    u"The file holds more than 200000 bookmarks and folders; nothing was imported."_s);
            QVERIFY(file.entries.isEmpty());
            QCOMPARE(file.folders + file.links + file.skipped, 0);
            QCOMPARE(branch.error, file.error);
            QVERIFY(branch.nodes.isEmpty());
        }
    }
};

QTEST_MAIN(TestBookmarksTree)
#include "tst_bookmarkstree.moc"
