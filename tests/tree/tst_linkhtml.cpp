// HTML escaping and the link element that Copy link HTML puts on the clipboard.

#include "tree/linkhtml.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Compares the bytes that EscapeHTML and LinkHTML return with literals, one data row at a time.
// The first pair of slots settles which characters are replaced; the second expects the same
// escapes in the address, the title and the text of the link. Of the two key flags, shift adds the
// target and ctrl the title, in that order when both are set.
class TestLinkHtml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escapeHTML_data();
    void escapeHTML();
    void linkHTML_data();
    void linkHTML();
};

void TestLinkHtml::escapeHTML_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("escaped");
    QTest::newRow("ampersand") << "a&b"_ba
                               << "a&amp;b"_ba;
    QTest::newRow("double quote") << "a\"b"_ba
                                  << "a&quot;b"_ba;
    QTest::newRow("less than") << "a<b"_ba
                               << "a&lt;b"_ba;
    QTest::newRow("greater than") << "a>b"_ba
                                  << "a&gt;b"_ba;
    // The ampersand cannot be replaced after the others: the one that begins a fresh entity would
    // then be escaped too.
    QTest::newRow("all four, every occurrence") << "<\"&\">&<"_ba
                                                << "&lt;&quot;&amp;&quot;&gt;&amp;&lt;"_ba;
    // Text is taken as raw, so an entity in it is shown letter by letter.
    QTest::newRow("entity escaped again") << "&amp; &lt;"_ba
                                          << "&amp;amp; &amp;lt;"_ba;
    // An apostrophe cannot end an attribute written in double quotes, so it may stay. Bytes beyond
    // ASCII pass unchanged.
    QTest::newRow("apostrophe and others pass") << "it's a=b; \t\xc3\xa9"_ba
                                                << "it's a=b; \t\xc3\xa9"_ba;
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestLinkHtml::escapeHTML()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, escaped);
    QCOMPARE(EscapeHTML(text), escaped);
}

void TestLinkHtml::linkHTML_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<QByteArray>("html");

    // The address has an ampersand and the caption all four escaped characters, so an argument put
    // in raw would show.
    const QByteArray url = "http://h/p?a=1&b=2"_ba;
    const QByteArray caption = "Tom & \"Jerry\" <b>"_ba;
    QTest::newRow("no key")
            << url << caption << false << false
            << "<a href=\"http://h/p?a=1&amp;b=2\">Tom &amp; &quot;Jerry&quot; &lt;b&gt;</a>"_ba;
    QTest::newRow("shift") << url << caption << true << false
                           << "<a href=\"http://h/p?a=1&amp;b=2\" target=\"_blank\">"
                              "Tom &amp; &quot;Jerry&quot; &lt;b&gt;</a>"_ba;
    QTest::newRow("ctrl")
            << url << caption << false << true
            << "<a href=\"http://h/p?a=1&amp;b=2\" title=\"Tom &amp; &quot;Jerry&quot; &lt;b&gt;\">"
               "Tom &amp; &quot;Jerry&quot; &lt;b&gt;</a>"_ba;
    QTest::newRow("both")
            << url << caption << true << true
            << "<a href=\"http://h/p?a=1&amp;b=2\" target=\"_blank\" "
               "title=\"Tom &amp; &quot;Jerry&quot; &lt;b&gt;\">Tom &amp; &quot;Jerry&quot; &lt;b&gt;</a>"_ba;
    // The address does not stand in for a missing caption.
    QTest::newRow("empty caption")
            << "x://h/"_ba << QByteArray() << false << false << "<a href=\"x://h/\"></a>"_ba;
    // The title is written even when empty: ctrl decides, not the caption.
    QTest::newRow("empty caption, ctrl") << "x://h/"_ba << QByteArray() << false << true
                                         << "<a href=\"x://h/\" title=\"\"></a>"_ba;
}

void TestLinkHtml::linkHTML()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, caption);
    QFETCH(bool, shift);
    QFETCH(bool, ctrl);
    QFETCH(QByteArray, html);
    QCOMPARE(LinkHTML(address, caption, shift, ctrl), html);
}

// No application object is made, so both functions have to work without one.
QTEST_APPLESS_MAIN(TestLinkHtml)
#include "tst_linkhtml.moc"
