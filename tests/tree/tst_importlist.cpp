// Import of a URL list: every export layout reads back to the same addresses
// and shape, and a file that is no list is refused whole.

#include "tree/exportlist.h"
#include "tree/importlist.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestImportList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void readsWhatPeopleWrite_data();
    void readsWhatPeopleWrite();
    void refused_data();
    void refused();
};

namespace {

// A branch: A (A1 (A1a)), B (B1), C, with an address outside ASCII.
QList<TExportEntry> branch()
{
    return { { 0, u"https://a.example/"_s, true },
             { 1, u"https://a.example/1"_s, true },
             { 2, u"https://a.example/1/a?q=ü"_s, false },
             { 0, u"https://b.example/"_s, true },
             { 1, u"https://b.example/1"_s, false },
             { 0, u"file:///home/me/c.html"_s, false } };
}

} // namespace

void TestImportList::roundTrip_data()
{
    QTest::addColumn<TExportLayout>("layout");
    QTest::addColumn<bool>("keepsShape");
    QTest::newRow("prefix tabs") << TExportLayout::PrefixTabs << true;
    QTest::newRow("prefix spaces") << TExportLayout::PrefixSpaces << true;
    QTest::newRow("flat") << TExportLayout::Flat << false;
    QTest::newRow("only end nodes") << TExportLayout::EndNodes << false;
}

void TestImportList::roundTrip()
{
    QFETCH(TExportLayout, layout);
    QFETCH(bool, keepsShape);
    const QByteArray file = ExportText(branch(), layout);
    const TImportResult imported = ParseImportList(file);
    QVERIFY2(imported.error.isEmpty(), qPrintable(imported.error));
    QList<TImportEntry> expected;
    for (const TExportEntry &entry : branch()) {
        if (layout != TExportLayout::EndNodes || !entry.hasChildren)
            expected.append({ keepsShape ? entry.depth : 0, entry.url });
    }
    QCOMPARE(imported.entries, expected);
    // Exported again from what was read, the file is the same.
    QList<TExportEntry> again;
    for (qsizetype i = 0; i < imported.entries.size(); ++i) {
        const bool hasChildren = i + 1 < imported.entries.size()
                && imported.entries.at(i + 1).depth > imported.entries.at(i).depth;
        again.append({ imported.entries.at(i).depth, imported.entries.at(i).url, hasChildren });
    }
    QCOMPARE(ExportText(again, layout == TExportLayout::EndNodes ? TExportLayout::Flat : layout), file);
}

void TestImportList::readsWhatPeopleWrite_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<TImportEntry>>("entries");
    QTest::newRow("LF endings, no last line end")
            << QByteArray("a:1\n\tb:2\nc:3")
            << QList<TImportEntry>{ { 0, u"a:1"_s }, { 1, u"b:2"_s }, { 0, u"c:3"_s } };
    QTest::newRow("blank lines skipped, back out several levels")
            << QByteArray("a:1\r\n\r\n b:2\r\n  c:3\r\n   \r\nd:4\r\n")
            << QList<TImportEntry>{ { 0, u"a:1"_s }, { 1, u"b:2"_s }, { 2, u"c:3"_s }, { 0, u"d:4"_s } };
    QTest::newRow("an address with a space inside")
            << QByteArray("file:///my notes.html\r\n") << QList<TImportEntry>{ { 0, u"file:///my notes.html"_s } };
}

void TestImportList::readsWhatPeopleWrite()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<TImportEntry>, entries);
    const TImportResult imported = ParseImportList(file);
    QVERIFY2(imported.error.isEmpty(), qPrintable(imported.error));
    QCOMPARE(imported.entries, entries);
}

void TestImportList::refused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray() << u"holds no addresses"_s;
    QTest::newRow("only blank lines") << QByteArray("\r\n \r\n\t\r\n") << u"holds no addresses"_s;
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << u"binary data"_s;
    QTest::newRow("not text in the encoding") << QByteArray("https://a.example/\xff\xfe\r\n")
                                              << u"not text"_s;
    QTest::newRow("first line indented") << QByteArray("\thttps://a.example/\r\n")
                                         << u"Line 1 of the list is indented deeper"_s;
    QTest::newRow("two levels deeper") << QByteArray("a:1\r\n\tb:2\r\n\t\t\tc:3\r\n")
                                       << u"Line 3 of the list is indented deeper"_s;
    QTest::newRow("tabs and spaces mixed") << QByteArray("a:1\r\n\t b:2\r\n") << u"Line 2 of the list mixes"_s;
    QTest::newRow("control character") << QByteArray("a:1\r\nb\x1b[31m:2\r\n") << u"Line 2 of the list is not an address"_s;
}

void TestImportList::refused()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    const TImportResult imported = ParseImportList(file);
    QVERIFY2(imported.error.contains(message), qPrintable(imported.error));
    QVERIFY(imported.error.contains(u"nothing was imported"_s));
    QVERIFY(imported.entries.isEmpty());
}

QTEST_GUILESS_MAIN(TestImportList)
#include "tst_importlist.moc"
