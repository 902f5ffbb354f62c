// Bookmarks files: what browsers and older programs write reads to the
// right folders and links, in the right encoding; what is no bookmarks file
// is refused with the reason; what is written reads back the same.

#include "tree/bookmarksfile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTest>

using namespace Qt::StringLiterals;

// Feeds bookmarks files, built in memory as bytes or read from a sample, to ReadBookmarksFile and
// compares the flat entry list, counts and error it returns with what is expected. The read cases
// turn the entries into indented text through shape(), so a wrong level or title shows up as a
// text difference. The writing cases go the other way through WriteBookmarksFile, and most of them
// feed its output to the reader again. No state passes from one test to another; each builds its
// own input.
class TestBookmarksFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs slots by name: before running reads it calls reads_data to fill the table,
    // then runs reads once for each row. A slot renamed without its partner loses its rows, and
    // its QFETCH finds no data.
    void reads_data();
    void reads();
    void encodings_data();
    void encodings();
    void refused_data();
    void refused();
    void stopped();
    void deepNesting_data();
    void deepNesting();
    void writes();
    void writtenReadsBack_data();
    void writtenReadsBack();
    void sampleRoundTrip();
};

namespace {

// The entries as indented text, one a line, two spaces a level: "Folder/",
// "Title <address>", the date after "@" where known.
QString shape(const QList<TBookmark> &entries)
{
    QStringList lines;
    for (const TBookmark &entry : entries) {
        // Two spaces a level: an entry at depth 2 starts after four spaces, one at depth 0 at the
        // margin.
        QString line(entry.depth * 2, u' ');
        // An untitled folder comes out as a lone "/", and an untitled link as its address in angle
        // brackets without a space before it. Titles go in unescaped, so a title may itself hold
        // "<" or "/".
        if (entry.folder)
            line += entry.title + u'/';
        else
            line += (entry.title.isEmpty() ? QString() : entry.title + u' ') + u'<' + entry.url + u'>';
        // A date of 0 stands for no date and prints nothing, so a row that expects no "@" also
        // checks that no date was made up.
        if (entry.added)
            line += u" @"_s + QString::number(entry.added);
        lines.append(line);
    }
    return lines.join(u'\n');
}

// The counts say what the entries hold.
bool countsAgree(const TBookmarksResult &result)
{
    // Links are taken as whatever is not a folder. With 5 folders among 14 entries, the result has
    // to say 5 and 9. Skipped links are not among the entries and are compared separately.
    const auto folders = std::count_if(result.entries.begin(), result.entries.end(),
                                       [](const TBookmark &entry) { return entry.folder; });
    return result.folders == folders && result.links == result.entries.size() - folders;
}

const QByteArray doctype = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"_ba;

} // namespace

void TestBookmarksFile::reads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("skipped");

    // The outermost list adds no level, so A is at depth 0. Its list puts B at 1, and B's list
    // puts One at 2. The first closing tag brings Two back to 1, the second brings Three back to
    // 0.
    QTest::newRow("nested folders")
            << doctype + "<DL><p>\n<DT><H3 ADD_DATE=\"10\">A</H3>\n<DL><p>\n<DT><H3>B</H3>\n<DL><p>\n"
                         "<DT><A HREF=\"http://h/1\" ADD_DATE=\"11\">One</A>\n</DL><p>\n"
                         "<DT><A HREF=\"http://h/2\">Two</A>\n</DL><p>\n<DT><A HREF=\"http://h/3\">Three</A>\n</DL><p>\n"
            << u"A/ @10\n  B/\n    One <http://h/1> @11\n  Two <http://h/2>\nThree <http://h/3>"_s << 0;
    // Descriptions and separators give no entry and do not count as skipped either. The text after
    // F's heading also must not part the heading from the list that follows it.
    QTest::newRow("separators and descriptions passed over")
            << doctype + "<DL><p>\n<DT><H3>F</H3>\n<DD>About F\n<DL><p>\n<DT><A HREF=\"http://h/1\">One</A>\n"
                         "<DD>About one\n<HR>\n<DT><A HREF=\"http://h/2\">Two</A>\n</DL><p>\n<HR>\n</DL><p>\n"
            << u"F/\n  One <http://h/1>\n  Two <http://h/2>"_s << 0;
    // The next tag ends an open title, and the line break before it is trimmed. A suffix such as
    // _ba covers all the adjacent literals before it, as the compiler joins them first.
    QTest::newRow("nothing closed")
            << "<DL><DT><A HREF=http://h/1>One\n<DT><H3>F\n<DL><DT><A HREF=http://h/2>Two\n<DT><H3>G\n<DL>\n"
               "<DT><A HREF=http://h/3>Three"_ba
            << u"One <http://h/1>\nF/\n  Two <http://h/2>\n  G/\n    Three <http://h/3>"_s << 0;
    // Two lists are opened and three closed. The spare closing tag has no effect: link 2 is still
    // read, at depth 0 and not below it.
    QTest::newRow("lists closed more often than opened")
            << "<DL><DT><H3>F</H3><DL><DT><A HREF=http://h/1>1</A></DL></DL></DL><DT><A HREF=http://h/2>2</A>"_ba
            << u"F/\n  1 <http://h/1>\n2 <http://h/2>"_s << 0;
    // A list belongs to a heading just before it. The list after link 1 has none, so 2 stays at
    // depth 0. Link 3 stands between E and the next list, so E's claim on that list has lapsed and
    // 4 is at depth 0 too.
    QTest::newRow("a list without a heading adds no level")
            << "<DL><DT><A HREF=http://h/1>1</A><DL><DT><A HREF=http://h/2>2</A></DL>"
               "<DT><H3>E</H3><DT><A HREF=http://h/3>3</A><DL><DT><A HREF=http://h/4>4</A></DL></DL>"_ba
            << u"1 <http://h/1>\n2 <http://h/2>\nE/\n3 <http://h/3>\n4 <http://h/4>"_s << 0;
    QTest::newRow("attributes unquoted, single-quoted, spaced, repeated")
            << "<DL><DT><A href=http://h/1?a=b ADD_DATE=5>One</A>"
               "<DT><A HREF='http://h/2?q=\"x\"' add_date='6'>Two</A>"
               "<DT><A HREF = \"http://h/3\" HREF=\"http://h/other\">Three</A>"
               "<DT><A ICON=\"data:image/png;base64,AAAA\" HREF=\"http://h/4\" ADD_DATE=\"soon\">Four</A></DL>"_ba
            << u"One <http://h/1?a=b> @5\nTwo <http://h/2?q=\"x\"> @6\nThree <http://h/3>\nFour <http://h/4>"_s << 0;
    QTest::newRow("attribute asked for after many others, '>' quoted among them")
            << "<DL><DT><A TITLE=\"a > b\" ICON='>' x1 x2=\"2\" x3='3' x4=4 HREF=\"http://h/1\" "
               "x5 ADD_DATE=8 href=\"http://h/other\" add_date=9>One</A></DL>"_ba
            << u"One <http://h/1> @8"_s << 0;
    QTest::newRow("tags and attributes in any case")
            << "<!doctype netscape-bookmark-file-1><dl><p><dt><h3 add_date=\"7\">lower</h3><dl><dt>"
               "<a href=\"http://h/1\">one</a></dl><Dt><H3>Mixed</h3><dL><dT><A hReF=\"http://h/2\">two</a></Dl></dl>"_ba
            << u"lower/ @7\n  one <http://h/1>\nMixed/\n  two <http://h/2>"_s << 0;
    // In the address, "&copy=3" stays as written because no semicolon ends it, while "&#x41;"
    // becomes A. In the title, 150 is read as the Windows-1252 byte 0x96, an en dash. Zero, a lone
    // surrogate and a number beyond Unicode each become U+FFFD; unknown or unfinished names stay
    // text.
    QTest::newRow("character references")
            << "<DL><DT><A HREF=\"http://h/?a=1&amp;b=2&copy=3&#x41;\">Tom &amp; Jerry &lt;3 &#39;q&#x27; "
               "&quot;x&quot;&nbsp;&hellip; &#8364;&#x1F600; &#150; &#0;&#xD800;&#99999999; &bogus; &amp</A></DL>"_ba
            << u"Tom & Jerry <3 'q' \"x\"\u00a0\u2026 \u20ac\U0001F600 \u2013 \ufffd\ufffd\ufffd &bogus; &amp "
               "<http://h/?a=1&b=2&copy=3A>"_s
            << 0;
    // Each run of white space becomes one space and the ends are trimmed. A control character
    // vanishes without leaving a space, so "Je\x01rry" reads as Jerry.
    QTest::newRow("markup, white space and controls in titles")
            << "<DL><DT><H3>  Work\r\n  files </H3><DL><DT><A HREF=\"http://h/1\">  Tom\n <b>and</b>\t"
               "<i>Je\x01rry</i>  </A></DL></DL>"_ba
            << u"Work files/\n  Tom and Jerry <http://h/1>"_s << 0;
    // A "<" before a space, a digit, "=" or another "<" is kept as text. The "<?pi?>" and "<!x>"
    // are dropped as markup, and the spaces on both sides of "<!x>" merge into one.
    QTest::newRow("a '<' that starts no tag is text")
            << "<DL><DT><A HREF=\"http://h/1\">1 < 2 <= 3 &lt;< <<3 <</A><DT><H3>a <?pi?>b <!x> c</H3></DL>"_ba
            << u"1 < 2 <= 3 << <<3 < <http://h/1>\na b c/"_s << 0;
    // The x's leave room for two characters. The white space, though split by tags and over
    // 100,000 long, takes one of them and y the other, so z is lost. The heading is one character
    // over the limit and loses just that one.
    QTest::newRow("a title cut at its limit, white space counted once")
            << "<DL><DT><A HREF=\"http://h/1\">" + QByteArray(MaxBookmarkTitle - 2, 'x')
                    + " \n\t <b> </b>" + QByteArray(100000, ' ') + "yz</A><DT><H3>"
                    + QByteArray(MaxBookmarkTitle + 1, 'f') + "</H3></DL>"
            << QString(MaxBookmarkTitle - 2, u'x') + u" y <http://h/1>\n"_s
                    + QString(MaxBookmarkTitle, u'f') + u'/'
            << 0;
    // Long text is read a slice at a time, never cut inside a reference.
    QTest::newRow("a reference where a long title's text is cut")
            << "<DL><DT><A HREF=\"http://h/1\">a" + QByteArray(65533, ' ') + "&amp;b"
                    + QByteArray(70000, '\n') + "&#x41;</A></DL>"
            << u"a &b A <http://h/1>"_s << 0;
    // "<!-->" is a complete, empty comment in HTML. Taken as the start of a longer one, it would
    // swallow the third link.
    QTest::newRow("comments, scripts and styles passed over")
            << "<DL><!-- <DT><A HREF=\"http://h/no\">no</A> --><DT><A HREF=\"http://h/1\">one</A>"
               "<script>var s = \"<DT><A HREF='http://h/no2'>\";</script><style>a { }</style>"
               "<DT><A HREF=\"http://h/2\">two<!-- x --></A><!--><DT><A HREF=\"http://h/3\">three</A></DL>"_ba
            << u"one <http://h/1>\ntwo <http://h/2>\nthree <http://h/3>"_s << 0;
    QTest::newRow("script and data addresses kept as written")
            << "<DL><DT><A HREF=\"javascript:alert(&quot;hi&quot;);void(0)\">Hi</A>"
               "<DT><A HREF=\"data:text/html,&lt;b&gt;x\">D</A></DL>"_ba
            << u"Hi <javascript:alert(\"hi\");void(0)>\nD <data:text/html,<b>x>"_s << 0;
    // The untitled folder has to stay as an entry: dropping it would leave the link inside it
    // without its level.
    QTest::newRow("empty folder, folder without a title")
            << doctype + "<DL><p>\n<DT><H3>Empty</H3>\n<DL><p>\n</DL><p>\n<DT><H3></H3>\n<DL><p>\n"
                         "<DT><A HREF=\"http://h/1\">in</A>\n</DL><p>\n</DL><p>\n"
            << u"Empty/\n/\n  in <http://h/1>"_s << 0;
    QTest::newRow("links without a title")
            << "<DL><DT><A HREF=\"http://h/1\"></A><DT><A HREF=\"http://h/2\"> <b></b> </A>"
               "<DT><A HREF=\"http://h/3\"></DL>"_ba
            << u"<http://h/1>\n<http://h/2>\n<http://h/3>"_s << 0;
    // The four skipped are the link with no HREF, the one with an empty address, the one with only
    // white space, and the one whose HREF has no value.
    QTest::newRow("links without an address skipped")
            << "<DL><DT><A NAME=\"top\">Top</A><DT><A HREF=\"\">Empty</A><DT><A HREF=\"  \n \">Blank</A>"
               "<DT><A HREF>Bare</A><DT><A HREF=\"http://h/1\">One</A></DL>"_ba
            << u"One <http://h/1>"_s << 4;
    // White space and control characters are trimmed from both ends, and tabs and line breaks are
    // removed from the middle as well. A plain space inside stays, which gives "a b/c".
    QTest::newRow("address read as a browser reads it")
            << "<DL><DT><A HREF=\"  \thttp://h/a\r\n b\t/c \x01 \">x</A></DL>"_ba
            << u"x <http://h/a b/c>"_s << 0;
    QTest::newRow("nothing before the first list")
            << "<H1>Bookmarks</H1><A HREF=\"http://h/0\">before</A><H3>Stray</H3>\n"
               "<DL><DT><A HREF=\"http://h/1\">one</A></DL>"_ba
            << u"one <http://h/1>"_s << 0;
    // An empty list is a valid file: reads() wants no error here, unlike the pages in
    // refused_data.
    QTest::newRow("an empty export") << doctype + "<DL><p>\n</DL><p>\n" << QString() << 0;
}

void TestBookmarksFile::reads()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, shape);
    QFETCH(int, skipped);
    const TBookmarksResult result = ReadBookmarksFile(file);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // The fetched variable hides the function of the same name, hence the "::".
    QCOMPARE(::shape(result.entries), shape);
    QVERIFY(countsAgree(result));
    QCOMPARE(result.skipped, skipped);
}

// The encoding of a file: a byte order mark, else the META charset, else
// UTF-8, else Windows-1252.
void TestBookmarksFile::encodings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("title");

    // The title goes in as raw bytes, so each row decides which encoding the file is really in,
    // whatever its head claims.
    const auto file = [](const QByteArray &head, const QByteArray &title) -> QByteArray {
        return doctype + head + "<DL><p>\n<DT><A HREF=\"http://h/\">" + title + "</A>\n</DL><p>\n";
    };
    // The encoder writes no byte order mark by default, so the caller's mark is put in front. The
    // text passes through QString first, so tags and title alike become 16-bit.
    const auto utf16 = [&](QStringConverter::Encoding encoding, const QByteArray &bom) -> QByteArray {
        QStringEncoder encoder(encoding);
        return bom + QByteArray(encoder.encode(QString::fromUtf8(file({}, "caf\xc3\xa9 \xf0\x9f\x8c\xb8"))));
    };
    const QByteArray meta = "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=%1\">\n";
    QTest::newRow("UTF-8, nothing named") << file({}, "caf\xc3\xa9 \xe2\x80\x94") << u"caf\u00e9 \u2014"_s;
    // The mark has to win over the META tag: read as windows-1251, the two bytes of the é would
    // become two characters.
    QTest::newRow("UTF-8 with a byte order mark")
            << "\xef\xbb\xbf" + file(QByteArray(meta).replace("%1", "windows-1251"), "caf\xc3\xa9")
            << u"caf\u00e9"_s;
    // Bytes 0x93 and 0x94 are control characters in real Latin-1 but curly quotes in Windows-1252,
    // so they tell the two apart.
    QTest::newRow("Latin-1 named, read as Windows-1252")
            << file(QByteArray(meta).replace("%1", "ISO-8859-1"), "caf\xe9 \x93q\x94") << u"caf\u00e9 \u201cq\u201d"_s;
    QTest::newRow("HTML5 charset attribute")
            << file("<meta charset='windows-1251'>\n", "\xcf\xf0\xe8\xe2\xe5\xf2")
            << u"\u041f\u0440\u0438\u0432\u0435\u0442"_s;
    QTest::newRow("UTF-16 little-endian with a byte order mark")
            << utf16(QStringConverter::Utf16LE, "\xff\xfe") << u"caf\u00e9 \U0001F338"_s;
    QTest::newRow("UTF-16 big-endian with a byte order mark")
            << utf16(QStringConverter::Utf16BE, "\xfe\xff") << u"caf\u00e9 \U0001F338"_s;
    // A META tag that can be read as 8-bit text proves that the file is not UTF-16, so the name is
    // not followed.
    QTest::newRow("UTF-16 named in a file of 8-bit tags is UTF-8")
            << file(QByteArray(meta).replace("%1", "UTF-16"), "caf\xc3\xa9") << u"caf\u00e9"_s;
    QTest::newRow("an unknown charset named is UTF-8")
            << file(QByteArray(meta).replace("%1", "x-no-such"), "caf\xc3\xa9") << u"caf\u00e9"_s;
    QTest::newRow("U+FEFF starting a title is no byte order mark")
            << file({}, "\xef\xbb\xbfx") << u"\ufeffx"_s;
    // Byte 0xe9 followed by a space is not valid UTF-8, which sends the whole file to
    // Windows-1252, where 0x80 is the euro sign.
    QTest::newRow("not UTF-8, nothing named: Windows-1252")
            << file({}, "caf\xe9 \x80") << u"caf\u00e9 \u20ac"_s;
    // A pair's halves with markup between them stay a pair; a half alone,
    // or with a space or a control character between, is no character.
    const QString halves = u"a"_s + QChar(0xd83c) + u"<b>"_s + QChar(0xdf38) + u" "_s
            + QChar(0xd83c) + u"\x01"_s + QChar(0xdf38) + u" "_s + QChar(0xdf38) + u"b"_s
            + QChar(0xd83c);
    // UTF-8 cannot carry half a pair, so the halves are put in with arg() after the file has
    // become a QString.
    QTest::newRow("UTF-16, surrogates split by markup or alone")
            << "\xff\xfe"
                    + QByteArray(QStringEncoder(QStringConverter::Utf16LE)
                                         .encode(QString::fromUtf8(file({}, "%1")).arg(halves)))
            << u"a\U0001F338 \ufffd\ufffd \ufffdb\ufffd"_s;
}

void TestBookmarksFile::encodings()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, title);
    const TBookmarksResult result = ReadBookmarksFile(file);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // This has to come before first(), which must not be called on an empty list; a failed
    // QCOMPARE leaves the function.
    QCOMPARE(result.entries.size(), 1);
    QCOMPARE(result.entries.first().title, title);
    QCOMPARE(result.entries.first().url, u"http://h/"_s);
}

void TestBookmarksFile::refused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty file") << QByteArray() << u"The file is empty"_s;
    QTest::newRow("plain text") << "https://a.example/\r\nhttps://b.example/ <- two\r\n"_ba << u"plain text"_s;
    QTest::newRow("binary") << "<DL><DT><A HREF=\"http://h/\">"_ba + QByteArray(3, '\0') << u"binary data"_s;
    QTest::newRow("an HTML page without a list")
            << "<html><head><title>Hi</title></head><body><p>See <a href=\"http://h/1\">this</a>.</p></body></html>"_ba
            << u"an HTML page without a list of bookmarks"_s;
    QTest::newRow("a definition list of terms")
            << "<html><body><dl><dt>Term</dt><dd>Meaning</dd></dl></body></html>"_ba
            << u"an HTML page without a list of bookmarks"_s;
}

void TestBookmarksFile::refused()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    const TBookmarksResult result = ReadBookmarksFile(file);
    // The rows hold just a part of the message. A file wrongly accepted fails here too, as an
    // empty error contains none of them.
    QVERIFY2(result.error.contains(message), qPrintable(result.error));
    QVERIFY(result.entries.isEmpty());
    QCOMPARE(result.folders + result.links + result.skipped, 0);
}

// Told to stop, the reader ends with nothing read; it asks now and then, not
// for every token.
void TestBookmarksFile::stopped()
{
    QByteArray file = doctype + "<DL>";
    for (int i = 0; i < 20000; ++i)
        file += "<DT><A HREF=\"http://h/" + QByteArray::number(i) + "\">" + QByteArray::number(i)
                + "</A>";
    int asked = 0;
    // The callback says stop at its second call. A count of exactly 2 shows that the reader came
    // back to ask again, and that it did not ask once more after the yes.
    const TBookmarksResult result = ReadBookmarksFile(file, [&] { return ++asked == 2; });
    QCOMPARE(asked, 2);
    QCOMPARE(result.error, u"Reading the file was stopped; nothing was imported."_s);
    QVERIFY(result.entries.isEmpty());
    QCOMPARE(result.folders + result.links + result.skipped, 0);
    asked = 0;
    // The 101st question would stop the reading and leave no links, so getting all 20,000 proves
    // that at most 100 were asked. The check after it rules out that none was.
    QCOMPARE(ReadBookmarksFile(file, [&] { return ++asked > 100; }).links, 20000);
    QVERIFY(asked > 0);
}

// Folders nested 100,000 deep keep their depth: nothing recurses on it,
// neither reading nor writing, and the written file does not grow with the
// square of the depth.
void TestBookmarksFile::deepNesting_data()
{
    QTest::addColumn<bool>("closed");
    QTest::newRow("lists closed") << true;
    QTest::newRow("lists never closed") << false;
}

void TestBookmarksFile::deepNesting()
{
    QFETCH(bool, closed);
    const int levels = 100000;
    QByteArray file = doctype + "<DL><p>\n";
    for (int i = 0; i < levels; ++i)
        file += "<DT><H3>F</H3>\n<DL><p>\n";
    file += "<DT><A HREF=\"http://h/deep\">deep</A>\n";
    if (closed) {
        for (int i = 0; i < levels; ++i)
            file += "</DL><p>\n";
        // The loop closed one list for each folder, so just the outermost is still open and this
        // link belongs at depth 0. It makes the entry count 100,002 instead of 100,001.
        file += "<DT><A HREF=\"http://h/top\">top</A>\n</DL><p>\n";
    }
    const TBookmarksResult result = ReadBookmarksFile(file);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.entries.size(), levels + (closed ? 2 : 1));
    QCOMPARE(result.folders, levels);
    // A plain loop that fails at the first wrong entry and names it, as comparing whole shapes
    // would build indents of up to 200,000 spaces a line.
    for (int i = 0; i < levels; ++i) {
        if (result.entries.at(i).depth != i || !result.entries.at(i).folder)
            QFAIL(qPrintable(u"entry %1 at depth %2"_s.arg(i).arg(result.entries.at(i).depth)));
    }
    QCOMPARE(result.entries.at(levels).depth, levels);
    QCOMPARE(result.entries.at(levels).url, u"http://h/deep"_s);
    if (closed)
        QCOMPARE(result.entries.last().depth, 0);

    const QByteArray written = WriteBookmarksFile(result.entries);
    // Indenting by four spaces for every level would take about 20 billion bytes for the heading
    // lines alone. The limit here is about 30 million, so the indent cannot follow the depth all
    // the way down.
    QVERIFY2(written.size() < 300 * result.entries.size(), qPrintable(QString::number(written.size())));
    QVERIFY(ReadBookmarksFile(written).entries == result.entries);
}

// The file as written, byte for byte: header, nesting, escaping, dates.
void TestBookmarksFile::writes()
{
    // An entry's parent is given by order and depth alone: the three entries at depth 1 belong to
    // the folder before them, and the return to 0 closes its list.
    const QList<TBookmark> entries = {
        { 0, true, u"Tools & \"more\""_s, {}, 1700000000 },
        { 1, false, u"<script>alert(1)</script>"_s, u"https://h/?q=\"x\"&a=<b>'c'"_s, 1700000001 },
        { 1, true, u"Empty"_s, {}, 0 },
        { 1, false, u"Caf\u00e9 \U0001F338"_s, u"javascript:void(0)"_s, 0 },
        { 0, false, {}, u"https://h/top"_s, 0 },
    };
    // A date of 0 leaves ADD_DATE out, and a folder without entries still gets its list. The
    // apostrophe stays unescaped, which is enough inside double quotes.
    const QByteArray expected = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                                "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                                "<TITLE>Bookmarks</TITLE>\n"
                                "<H1>Bookmarks</H1>\n"
                                "<DL><p>\n"
                                "    <DT><H3 ADD_DATE=\"1700000000\">Tools &amp; &quot;more&quot;</H3>\n"
                                "    <DL><p>\n"
                                "        <DT><A HREF=\"https://h/?q=&quot;x&quot;&amp;a=&lt;b&gt;'c'\" "
                                "ADD_DATE=\"1700000001\">&lt;script&gt;alert(1)&lt;/script&gt;</A>\n"
                                "        <DT><H3>Empty</H3>\n"
                                "        <DL><p>\n"
                                "        </DL><p>\n"
                                "        <DT><A HREF=\"javascript:void(0)\">Caf\xc3\xa9 \xf0\x9f\x8c\xb8</A>\n"
                                "    </DL><p>\n"
                                "    <DT><A HREF=\"https://h/top\"></A>\n"
                                "</DL><p>\n"_ba;
    QCOMPARE(WriteBookmarksFile(entries), expected);
}

// What is written reads back as it was; entries deeper than the folders
// before them allow are written at the deepest level open, and none closes a
// list that is not open.
void TestBookmarksFile::writtenReadsBack_data()
{
    QTest::addColumn<QList<TBookmark>>("entries");
    QTest::addColumn<QString>("shape");
    // The second title checks that "&" itself is escaped: written as it stands, "&amp; &#39;"
    // would come back as "& '".
    QTest::newRow("titles and addresses that look like markup")
            << QList<TBookmark>{ { 0, true, u"</H3><DL><DT><A HREF=\"http://evil/\">x</A>"_s, {}, 0 },
                                 { 1, false, u"&amp; &#39; stays as typed"_s, u"http://h/?a=\"'><script>&amp;"_s, 3 } }
            << u"</H3><DL><DT><A HREF=\"http://evil/\">x</A>/\n"
               "  &amp; &#39; stays as typed <http://h/?a=\"'><script>&amp;> @3"_s;
    // No folder comes before b, so its depth 3 becomes 0. Only F's list can hold c, so 5 becomes
    // 1, and d's -2 becomes 0.
    QTest::newRow("too deep")
            << QList<TBookmark>{ { 0, false, u"a"_s, u"http://h/a"_s, 0 }, { 3, false, u"b"_s, u"http://h/b"_s, 0 },
                                 { 0, true, u"F"_s, {}, 0 }, { 5, false, u"c"_s, u"http://h/c"_s, 0 },
                                 { -2, false, u"d"_s, u"http://h/d"_s, 0 } }
            << u"a <http://h/a>\nb <http://h/b>\nF/\n  c <http://h/c>\nd <http://h/d>"_s;
}

void TestBookmarksFile::writtenReadsBack()
{
    QFETCH(QList<TBookmark>, entries);
    QFETCH(QString, shape);
    // Markup in titles is escaped, so counting the raw tags below counts real lists only, even in
    // the row whose title contains "<DL>".
    const QByteArray written = WriteBookmarksFile(entries);
    // Every list written is closed, the top one last.
    QCOMPARE(written.count("<DL>"), written.count("</DL>"));
    QVERIFY(written.endsWith("</DL><p>\n"));
    const TBookmarksResult result = ReadBookmarksFile(written);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    // Compared by shape and not with the entries given, since the depths of the "too deep" row are
    // meant to come back corrected.
    QCOMPARE(::shape(result.entries), shape);
}

// A file as a browser exports it reads to its folders and links, and the
// file written from them reads back to the same entries.
void TestBookmarksFile::sampleRoundTrip()
{
    // With the variable unset the path starts at the root directory, where the file is not
    // expected, and Qt's own search for test data takes over. If that fails as well, the open
    // below reports it.
    QString path = qEnvironmentVariable("VL_SOURCE_DIR") + u"/tests/tree/data/bookmarks-sample.html"_s;
    if (!QFile::exists(path))
        path = QFINDTESTDATA("tree/data/bookmarks-sample.html");
    QFile sample(path);
    QVERIFY2(sample.open(QIODevice::ReadOnly), qPrintable(path));
    const TBookmarksResult read = ReadBookmarksFile(sample.readAll());
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    // References are decoded, as in "<mine>", but percent escapes in addresses stay as the file
    // has them.
    QCOMPARE(shape(read.entries),
             u"Bookmarks Toolbar/ @1700000000\n"
             "  News & Weather <https://news.example.org/> @1700000100\n"
             "  Save to \"Reader\" <javascript:(function(){var%20s=document.createElement('script');"
             "s.src='https://tools.example.net/bm.js';document.body.appendChild(s);})();> @1700000200\n"
             "  Work/ @1700000300\n"
             "    Wiki \u2014 Main Page <https://intranet.example.com/wiki/Main_Page?action=view&lang=en> @1700000310\n"
             "    Tickets/ @1700000320\n"
             "      Open tickets <mine> <https://tracker.example.com/q?status=open&owner=me> @1700000330\n"
             "Other Bookmarks/ @1700001000\n"
             "  Stra\u00dfe & Caf\u00e9 <https://www.example.de/stra%C3%9Fe> @1700001100\n"
             "  \u65e5\u672c\u8a9e\u306e\u30da\u30fc\u30b8 \U0001F338 <https://\u4f8b\u3048.jp/\u30d1\u30b9> @1700001200\n"
             "  Search <https://search.example.com/search?q=%s> @1700001300\n"
             "  Empty/ @1700001400\n"
             "  <https://untitled.example.com/> @1700001500\n"
             "Example Domain <https://www.example.com/> @1700002000"_s);
    QCOMPARE(read.folders, 5);
    QCOMPARE(read.links, 9);

    const TBookmarksResult again = ReadBookmarksFile(WriteBookmarksFile(read.entries));
    QVERIFY2(again.error.isEmpty(), qPrintable(again.error));
    // The shapes come first because a mismatch there prints both texts; the plain comparison after
    // it would just say false.
    QCOMPARE(shape(again.entries), shape(read.entries));
    QVERIFY(again.entries == read.entries);
}

// Runs on a QCoreApplication, so no display is needed and a test added here cannot use widgets.
// The moc file is included below because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestBookmarksFile)
#include "tst_bookmarksfile.moc"
