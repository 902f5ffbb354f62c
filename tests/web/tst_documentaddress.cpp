// Which addresses may become nodes or be loaded for one: only those that load
// a document, and a local file only where the user named it or a file page
// linked it.

#include "web/documentaddress.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Test columns hold their values as QVariant, so the enum has to be known as a metatype for
// addColumn and QFETCH.
Q_DECLARE_METATYPE(TAddressOrigin)

class TestDocumentAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Origin and page decide the outcome for file addresses; the other rows pass or fail by scheme
    // and form. Rows that name no page pass a null string.
    void rule_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<TAddressOrigin>("origin");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("document");
        const QString web = u"https://mail.example/inbox"_s;
        const QString local = u"file:///home/me/notes.html"_s;
        const auto P = TAddressOrigin::Page;
        const auto U = TAddressOrigin::User;
        const auto L = TAddressOrigin::List;
        const auto S = TAddressOrigin::Stored;
        QTest::newRow("http") << u"http://h/a"_s << P << web << true;
        QTest::newRow("https, upper case scheme") << u"HTTPS://H/a"_s << L << QString() << true;
        // The raw blank and the unencoded ü must not make the address invalid, since a stored
        // address can come in this readable form.
        QTest::newRow("engine's pretty form with a space") << u"https://h/a b?q=\u00fc"_s << S << QString() << true;
        // Accepted even when a web page links it, unlike a file address from the same page.
        QTest::newRow("built-in page") << u"res:///usr/bin/vestaline/intro"_s << P << web << true;
        // With a single slash, "/a" is the path and the host is empty, so the right scheme alone
        // is not enough.
        QTest::newRow("http without host") << u"http:/a"_s << U << QString() << false;
        QTest::newRow("javascript") << u"javascript:alert(document.cookie)"_s << U << QString() << false;
        QTest::newRow("javascript, mixed case") << u"JaVaScRiPt:alert(1)"_s << P << web << false;
        // The leading blank must not hide the scheme: a parser that trims it would see a script
        // here.
        QTest::newRow("javascript, leading blank") << u" javascript:alert(1)"_s << P << web << false;
        QTest::newRow("data") << u"data:text/html,<script>alert(1)</script>"_s << U << QString() << false;
        QTest::newRow("blob") << u"blob:https://h/0b2c"_s << P << web << false;
        QTest::newRow("filesystem") << u"filesystem:https://h/temporary/x"_s << P << web << false;
        QTest::newRow("engine page") << u"chrome://settings"_s << U << QString() << false;
        // The https address inside does not help; the outer scheme decides.
        QTest::newRow("view-source") << u"view-source:https://h/"_s << U << QString() << false;
        QTest::newRow("about") << u"about:blank"_s << U << QString() << false;
        QTest::newRow("mailto") << u"mailto:a@h"_s << P << web << false;
        // Without a scheme this is a relative address, and it is refused rather than completed.
        QTest::newRow("no scheme") << u"h/a"_s << S << QString() << false;
        QTest::newRow("empty") << QString() << S << QString() << false;
        QTest::newRow("file, typed") << u"file:///etc/hosts"_s << U << QString() << true;
        QTest::newRow("file, stored") << u"file:///etc/hosts"_s << S << QString() << true;
        // Same origin value as the next row: what differs is the page, here itself a file address.
        QTest::newRow("file, linked by a file page") << u"file:///home/me/b.html"_s << P << local << true;
        QTest::newRow("file, linked by a web page") << u"file:///etc/passwd"_s << P << web << false;
        // An address out of a list counts as neither typed nor linked by a file page, so local
        // files are refused there.
        QTest::newRow("file, in a list") << u"file:///etc/passwd"_s << L << QString() << false;
    }
    void rule()
    {
        QFETCH(QString, address);
        QFETCH(TAddressOrigin, origin);
        QFETCH(QString, page);
        QFETCH(bool, document);
        QCOMPARE(IsDocumentAddress(address, origin, page), document);
    }

    // A node keeps an address in one form: fully encoded as the engine loads
    // it, with nothing in it that reads as markup or breaks a line, the same
    // for the engine's pretty form and for the encoded one; encoding it again
    // changes nothing.
    void nodeAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("kept");
        // The blank, the angle brackets and the quotes are encoded, while "=" and the slashes
        // stay, as they are legal in a path.
        QTest::newRow("markup") << u"http://h/<img src=\"/dev/zero\">"_s
                                << u"http://h/%3Cimg%20src=%22/dev/zero%22%3E"_s;
        // The "?" and "#" that separate query and fragment must stay bare; encoding them would
        // turn both parts into path text.
        QTest::newRow("markup in query and fragment")
                << u"http://h/?a=<b>#<i>"_s << u"http://h/?a=%3Cb%3E#%3Ci%3E"_s;
        // "&" and ";" are legal in a query and stay. The entities must not be decoded either, or
        // the text would turn into markup.
        QTest::newRow("escaped markup stays text")
                << u"http://h/?q=&lt;b&gt;"_s << u"http://h/?q=&lt;b&gt;"_s;
        QTest::newRow("engine's pretty form")
                << u"https://h/a b?q=\u00fc"_s << u"https://h/a%20b?q=%C3%BC"_s;
        // Existing escapes are kept: encoding the percent sign again would give %2520 for the
        // blank and name another page.
        QTest::newRow("its encoded form")
                << u"https://h/a%20b?q=%C3%BC"_s << u"https://h/a%20b?q=%C3%BC"_s;
        // Each character is escaped as its UTF-8 bytes: the tab is one byte, 09; U+0085 takes two,
        // C2 85; U+202E and U+2028 take three each, E2 80 AE and E2 80 A8.
        QTest::newRow("control characters") << u"http://h/a\tb\u0085c\u202Ed\u2028e"_s
                                            << u"http://h/a%09b%C2%85c%E2%80%AEd%E2%80%A8e"_s;
        QTest::newRow("international host")
                << u"http://b\u00fccher.example/"_s << u"http://xn--bcher-kva.example/"_s;
        // Scheme and host ignore case and become lower case. The path keeps its capital A, because
        // servers may tell cases apart there.
        QTest::newRow("case of scheme and host")
                << u"HTTP://H.Example/A"_s << u"http://h.example/A"_s;
        QTest::newRow("built-in page")
                << u"res:///usr/bin/vestaline/intro"_s << u"res:///usr/bin/vestaline/intro"_s;
        QTest::newRow("local file")
                << u"file:///home/me/my notes.html"_s << u"file:///home/me/my%20notes.html"_s;
        QTest::newRow("folder: none") << QString() << QString();
        // Brackets in a host are for IP literals, so this does not parse as a URL. Even then the
        // text is kept with its markup characters escaped, not returned raw.
        QTest::newRow("not an address")
                << u"http://[<img src=x>]/"_s << u"http://[%3Cimg%20src=x%3E]/"_s;
    }
    void nodeAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, kept);
        QCOMPARE(NodeAddress(address), kept);
        // Feeds the expected form back in, so each row also proves that its result is stable.
        QCOMPARE(NodeAddress(kept), kept);
    }
};

QTEST_GUILESS_MAIN(TestDocumentAddress)
#include "tst_documentaddress.moc"
