// Import of a URL list: every export layout reads back to the same addresses
// and shape, and a file that is no list is refused whole.

#include "tree/exportlist.h"
#include "tree/importlist.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Feeds byte arrays to ParseImportList and compares the entries, the skipped line numbers and the
// error text it returns. Each test slot has a _data slot beside it, whose rows Qt Test hands over
// one at a time through QFETCH. The round trip takes its input from ExportText over the entries of
// branch(), which holds exporter and importer to one format; the other tests use bytes written out
// by hand. No state passes from one row to the next.
class TestImportList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void readsWhatPeopleWrite_data();
    void readsWhatPeopleWrite();
    void skipsWhatLoadsNoDocument_data();
    void skipsWhatLoadsNoDocument();
    void refused_data();
    void refused();
};

namespace {

// A branch: A (A1 (A1a)), B (B1), C, with an address outside ASCII.
QList<TExportEntry> branch()
{
    // Entries stand in tree order, each parent directly before its branch. The flag has to agree
    // with the depths, true exactly where the next entry is deeper, because roundTrip() later
    // derives it again from the depths alone.
    return { { 0, u"https://a.example/"_s, true },
             { 1, u"https://a.example/1"_s, true },
             { 2, u"https://a.example/1/a?q=ü"_s, false },
             { 0, u"https://b.example/"_s, true },
             { 1, u"https://b.example/1"_s, false },
             { 0, u"res:///usr/bin/vestaline/intro"_s, false } };
}

} // namespace

void TestImportList::roundTrip_data()
{
    // keepsShape is false where the layout writes no indentation: the depth is lost in the file,
    // so each entry is expected back at depth 0.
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
    // For the prefix layouts the expected depths are 0, 1, 2, 0, 1, 0. Flat gives the same six
    // addresses at depth 0, and end nodes only the three entries without children.
    QList<TImportEntry> expected;
    for (const TExportEntry &entry : branch()) {
        if (layout != TExportLayout::EndNodes || !entry.hasChildren)
            expected.append({ keepsShape ? entry.depth : 0, entry.url });
    }
    QCOMPARE(imported.entries, expected);
    // Exported again from what was read, the file is the same.
    QList<TExportEntry> again;
    // An imported entry has no flag for children, so it is read off the next entry. Entry 1 at
    // depth 1 is followed by depth 2 and has children; entry 2 is followed by depth 0 and has
    // none, nor has the last one.
    for (qsizetype i = 0; i < imported.entries.size(); ++i) {
        const bool hasChildren = i + 1 < imported.entries.size()
                && imported.entries.at(i + 1).depth > imported.entries.at(i).depth;
        again.append({ imported.entries.at(i).depth, imported.entries.at(i).url, hasChildren });
    }
    // What came from an end-node file is now a plain list at depth 0, so the flat layout writes
    // each of its lines again.
    QCOMPARE(ExportText(again, layout == TExportLayout::EndNodes ? TExportLayout::Flat : layout), file);
}

void TestImportList::readsWhatPeopleWrite_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<TImportEntry>>("entries");
    // The last address counts although no line end closes it.
    QTest::newRow("LF endings, no last line end")
            << QByteArray("http://h/1\n\thttp://h/2\nhttp://h/3")
            << QList<TImportEntry>{ { 0, u"http://h/1"_s }, { 1, u"http://h/2"_s }, { 0, u"http://h/3"_s } };
    // A line of three spaces is blank, not a level: the address after it returns from depth 2 to 0
    // in one step. Only the way down is limited to one level per line.
    QTest::newRow("blank lines skipped, back out several levels")
            << QByteArray("http://h/1\r\n\r\n http://h/2\r\n  http://h/3\r\n   \r\nhttp://h/4\r\n")
            << QList<TImportEntry>{ { 0, u"http://h/1"_s }, { 1, u"http://h/2"_s }, { 2, u"http://h/3"_s }, { 0, u"http://h/4"_s } };
    // Only leading blanks are indentation; the space inside the address stays, and the two bytes
    // c3 bc become one letter.
    QTest::newRow("an address with a space and a letter beyond ASCII")
            << QByteArray("https://a.example/my notes.html?q=\xc3\xbc\r\n")
            << QList<TImportEntry>{ { 0, u"https://a.example/my notes.html?q=\u00fc"_s } };
}

void TestImportList::readsWhatPeopleWrite()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<TImportEntry>, entries);
    const TImportResult imported = ParseImportList(file);
    QVERIFY2(imported.error.isEmpty(), qPrintable(imported.error));
    QCOMPARE(imported.entries, entries);
}

// Only addresses that load a document are taken: a list cannot plant a script
// or a local file in the tree. The lines below a skipped one move up a level.
void TestImportList::skipsWhatLoadsNoDocument_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<TImportEntry>>("entries");
    // Line numbers of the file, counted from 1.
    QTest::addColumn<QList<qsizetype>>("skipped");
    QTest::newRow("schemes")
            << QByteArray("javascript:alert(1)\nJavaScript:void(0)\ndata:text/html,<b>x\nblob:https://h/1\n"
                          "filesystem:https://h/t/x\nchrome://settings\nabout:blank\nfile:///etc/passwd\n"
                          "view-source:https://h/\nmailto:a@h\nhttps://h/kept\nhttp:nohost\nHTTP://H/upper\n")
            << QList<TImportEntry>{ { 0, u"https://h/kept"_s }, { 0, u"HTTP://H/upper"_s } }
            << QList<qsizetype>{ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12 };
    // An entry's depth is its tabs less the skipped lines above it in its own branch: c has four
    // tabs and two skipped ancestors, so depth 2; d has two tabs and one, so 1; e has one tab and
    // none, so 1.
    QTest::newRow("branch below a skipped line moves up")
            << QByteArray("http://h/a\n\tjavascript:x\n\t\thttp://h/b\n\t\t\tdata:,y\n\t\t\t\thttp://h/c\n"
                          "\t\thttp://h/d\n\thttp://h/e\n")
            << QList<TImportEntry>{ { 0, u"http://h/a"_s }, { 1, u"http://h/b"_s }, { 2, u"http://h/c"_s },
                                    { 1, u"http://h/d"_s }, { 1, u"http://h/e"_s } }
            << QList<qsizetype>{ 2, 4 };
}

void TestImportList::skipsWhatLoadsNoDocument()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<TImportEntry>, entries);
    QFETCH(QList<qsizetype>, skipped);
    const TImportResult imported = ParseImportList(file);
    // Skipping is no error as long as an address is left; refused_data() has the case where none
    // is.
    QVERIFY2(imported.error.isEmpty(), qPrintable(imported.error));
    QCOMPARE(imported.entries, entries);
    QCOMPARE(imported.skippedLines, skipped);
}

void TestImportList::refused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray() << u"holds no addresses"_s;
    QTest::newRow("only blank lines") << QByteArray("\r\n \r\n\t\r\n") << u"holds no addresses"_s;
    // The length is given because the bytes hold zeros, at the first of which a plain literal
    // would end.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << u"binary data"_s;
    // The bytes ff and fe occur nowhere in UTF-8.
    QTest::newRow("not text in the encoding") << QByteArray("https://a.example/\xff\xfe\r\n")
                                              << u"not text"_s;
    // The first line has no line above it to belong to, so it must start at depth 0.
    QTest::newRow("first line indented") << QByteArray("\thttps://a.example/\r\n")
                                         << u"Line 1 of the list is indented deeper"_s;
    // From one tab to three skips a level, and no entry could be the parent.
    QTest::newRow("two levels deeper") << QByteArray("a:1\r\n\tb:2\r\n\t\t\tc:3\r\n")
                                       << u"Line 3 of the list is indented deeper"_s;
    QTest::newRow("tabs and spaces mixed") << QByteArray("a:1\r\n\t b:2\r\n") << u"Line 2 of the list mixes"_s;
    // Skipping each line leaves an empty list, which is refused with a message of its own, unlike
    // a file of blank lines.
    QTest::newRow("only script addresses") << QByteArray("javascript:alert(1)\r\n") << u"holds no web addresses"_s;
    QTest::newRow("control character") << QByteArray("a:1\r\nb\x1b[31m:2\r\n") << u"Line 2 of the list is not an address"_s;
}

void TestImportList::refused()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    const TImportResult imported = ParseImportList(file);
    // The column holds only the part that tells one refusal from another; the closing words are
    // common to them and checked apart.
    QVERIFY2(imported.error.contains(message), qPrintable(imported.error));
    QVERIFY(imported.error.contains(u"nothing was imported"_s));
    QVERIFY(imported.entries.isEmpty());
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestImportList)
#include "tst_importlist.moc"
