// What the address bar makes of typed text: an address to open as it is, or
// words to search for.

#include "shell/addressinput.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestAddressInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("address");
        QTest::newRow("host with port") << u"localhost:8080"_s << true;
        QTest::newRow("IP address with path") << u"127.0.0.1/x"_s << true;
        QTest::newRow("domain") << u"example.com"_s << true;
        QTest::newRow("domain with blanks around") << u"  example.com "_s << true;
        QTest::newRow("file path") << u"/usr/share/doc"_s << true;
        QTest::newRow("file address") << u"file:///usr/share/doc/index.html"_s << true;
        // With a scheme in front, a blank does not turn the text into words, unlike in "weather
        // example.com" below.
        QTest::newRow("scheme with blank in path") << u"http://example.com/a b"_s << true;
        QTest::newRow("about page") << u"about:blank"_s << true;
        // Counts as a host without a dot or port, while another single word such as "hello" is
        // searched for.
        QTest::newRow("localhost") << u"localhost"_s << true;
        QTest::newRow("IPv6 with port") << u"[::1]:8080"_s << true;
        QTest::newRow("words") << u"hello world"_s << false;
        // A typed script is searched for as words; it is never opened.
        QTest::newRow("script") << u"javascript:alert(document.cookie)"_s << false;
        QTest::newRow("question") << u"what is 2+2?"_s << false;
        QTest::newRow("words with a host among them") << u"weather example.com"_s << false;
        QTest::newRow("one word") << u"hello"_s << false;
        // A full stop that only ends the word does not make it a domain.
        QTest::newRow("word with full stop") << u"hello."_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks only") << u"   "_s << false;
    }
    void isAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, address);
        QCOMPARE(IsAddress(text), address);
    }

    void addressForInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("searchTemplate");
        QTest::addColumn<QString>("result");
        // Without a length, fromUtf16() reads up to the terminating zero of the array.
        const QString ddg = QString::fromUtf16(DefaultSearchTemplate);
        // Comes back exactly as typed, with no scheme put in front.
        QTest::newRow("address unchanged") << u"example.com/a?b"_s << ddg << u"example.com/a?b"_s;
        QTest::newRow("words, default search") << u"hello world"_s << ddg << u"https://duckduckgo.com/?q=hello%20world"_s;
        // Signs with a meaning in a query must be encoded: a bare & would start a new parameter,
        // and + is commonly read as a blank.
        QTest::newRow("signs encoded") << u"what is 2+2? & 50%"_s << ddg
                                       << u"https://duckduckgo.com/?q=what%20is%202%2B2%3F%20%26%2050%25"_s;
        // The words go where %s stands, and what follows it is kept.
        QTest::newRow("other engine") << u"a b"_s << u"http://127.0.0.1:8000/s?q=%s&x=1"_s
                                      << u"http://127.0.0.1:8000/s?q=a%20b&x=1"_s;
        // With no %s to replace, the words are added at the end.
        QTest::newRow("template without %s") << u"a b"_s << u"http://127.0.0.1/s?q="_s << u"http://127.0.0.1/s?q=a%20b"_s;
        QTest::newRow("empty: nothing to open") << QString() << ddg << QString();
        // A tab counts as blank too. The empty result means that there is nothing to open, not
        // even a search.
        QTest::newRow("blanks: nothing to open") << u" \t "_s << ddg << QString();
    }
    void addressForInput()
    {
        QFETCH(QString, text);
        QFETCH(QString, searchTemplate);
        QFETCH(QString, result);
        QCOMPARE(AddressForInput(text, searchTemplate), result);
    }
};

// Only strings are handled, so the test runs without a GUI application or a display.
QTEST_GUILESS_MAIN(TestAddressInput)
#include "tst_addressinput.moc"
