// The beginning of a page's visible text as the control reads it on the real
// engine: the engine's own plain text of an ordinary page, at most the length
// asked for and never half a character of a page far longer, and nothing the
// page's own scripts could change.

#include "web/engine/restrictedwebbrowser.h"

#include "support/enginetestmain.h"
#include "support/testhttpserver.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int Timeout = 30000;

QByteArray page(const QByteArray &body, const QByteArray &head = {})
{
    return "<!doctype html><html><head><meta charset=utf-8><title>T</title>" + head
            + "</head><body>" + body + "</body></html>";
}

// Ordinary pages: their markup, what they show in several ways.
struct TOrdinaryPage
{
    const char *name;
    QByteArray body;
};

QList<TOrdinaryPage> ordinaryPages()
{
    return {
        { "paragraphs and headings",
          "<h1>Harbour notes</h1><p>Ferries leave every hour.</p>\n  <p>The last one   at\nten.</p>"
          "<h2>Prices</h2><div>Adults <b>four</b> francs, <i>children</i> two.</div>" },
        { "hidden parts",
          "<p>Shown</p><p style='display:none'>Gone</p><script>var x = 'code';</script>"
          "<style>p { color: red }</style><noscript>No script</noscript>"
          "<p>Also <span style='visibility:hidden'>unseen</span> shown</p>" },
        { "line breaks and preformatted text",
          "<p>one<br>two<br>\nthree</p><pre>  kept   as\n\tit is</pre>" },
        { "a list and a table",
          "<ul><li>first</li><li>second</li></ul>"
          "<table><tr><td>a1</td><td>a2</td></tr><tr><td>b1</td><td>b2</td></tr></table>" },
        { "astral characters", "<p>Faces \xf0\x9f\x98\x80 and \xf0\x9f\x98\x8e in a row</p>" },
    };
}

} // namespace

class TestPageTextScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_server = std::make_unique<TestHttpServer>(); }
    void cleanup() { m_control.reset(); }

    // Asked for more than there is, the control gives the engine's own
    // plain text of an ordinary page. Asked for less, it gives the same
    // text's beginning: read in one go when the page is not much longer
    // than that (asked for 90 % of it), and element by element when it is
    // (an eighth of it: the page holds 16 copies of its part).
    void sameAsTheEngine_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("percent"); // of the text asked for
        for (const TOrdinaryPage &ordinary : ordinaryPages()) {
            for (int percent : { 100, 90, 12 })
                QTest::addRow("%s, %d %%", ordinary.name, percent)
                        << ordinary.body.repeated(16) << percent;
        }
    }
    void sameAsTheEngine()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, percent);
        QVERIFY(load(page(body)));
        const std::optional<QString> engine = engineText();
        QVERIFY(engine && !engine->isEmpty());
        const int maxChars = percent == 100 ? 1000000 : int(engine->size() * percent / 100);
        const std::optional<QString> text = controlText(maxChars);
        QVERIFY(text);
        QCOMPARE(*text, engine->left(maxChars));
    }

    // A page far longer than asked for gives the length asked for, one
    // fewer where the last would be the first half of a character
    // (U+1F600); read in one go when the page is not much longer, else
    // element by element, from one long text or many short ones.
    void longPage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("across"); // the character across the end, or just inside it
        const QByteArray face = "\xf0\x9f\x98\x80";
        const QByteArray one = QByteArray(999, 'x') + face;
        QByteArray lines;
        for (int i = 0; i < 90; ++i)
            lines += "<p>line " + QByteArray::number(10000 + i) + "</p>";
        lines += "<p>" + face + "ace</p>";
        QByteArray more;
        for (int i = 0; i < 20000; ++i)
            more += "<p>more " + QByteArray::number(10000 + i) + "</p>";
        for (bool across : { true, false }) {
            const char *end = across ? "across the end" : "just inside the end";
            QTest::addRow("one long text, %s", end)
                    << "<pre>" + one + QByteArray(100000, 'y') + "</pre>" << across;
            QTest::addRow("many texts, %s", end) << lines + more << across;
            QTest::addRow("not much longer, %s", end)
                    << "<pre>" + one + QByteArray(1000, 'y') + "</pre>" << across;
            QTest::addRow("many, not much longer, %s", end) << lines + more.left(200) << across;
            QTest::addRow("hidden text first, %s", end) << "<div style='display:none'>"
                            + QByteArray(100000, 'h') + "</div>" + lines
                            + more << across;
        }
    }
    void longPage()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, across);
        QVERIFY(load(page(body)));
        const QString engine = engineText().value_or(QString());
        const qsizetype at = engine.indexOf(u"\U0001F600"_s);
        QVERIFY(at >= 900);
        const int maxChars = int(across ? at + 1 : at + 2);
        const std::optional<QString> text = controlText(maxChars);
        QVERIFY(text);
        QCOMPARE(text->size(), across ? at : at + 2);
        QCOMPARE(*text, engine.left(text->size()));
    }

    // A document that is no HTML page: an image of SVG with text in it.
    void otherDocument_data()
    {
        QTest::addColumn<int>("maxChars");
        QTest::newRow("all") << 1000;
        QTest::newRow("its beginning") << 7;
    }
    void otherDocument()
    {
        QFETCH(int, maxChars);
        QVERIFY(load("<svg xmlns='http://www.w3.org/2000/svg' width='400' height='100'><text "
                     "x='10' y='20'>Drawn "
                     "words</text><text x='10' y='60'>and more</text></svg>",
                     "image/svg+xml"));
        const std::optional<QString> engine = engineText();
        QVERIFY(engine);
        const std::optional<QString> text = controlText(maxChars);
        QVERIFY(text);
        QCOMPARE(*text, engine->left(maxChars));
    }

    // The page's own scripts cannot change what the control reads: they
    // replace the functions and properties a script of theirs would use.
    void pageCannotFake()
    {
        QVERIFY(load(page("<p>Real words</p>",
                          "<script>"
                          "Object.defineProperty(HTMLElement.prototype, 'innerText', { get: "
                          "function () { return 'fake'; } });"
                          "String.prototype.slice = function () { return 'fake'; };"
                          "String.prototype.replace = function () { return 'fake'; };"
                          "Array.prototype.join = function () { return 'fake'; };"
                          "document.createTreeWalker = function () { throw new Error('no'); };"
                          "window.getComputedStyle = function () { throw new Error('no'); };"
                          "</script>")));
        for (int maxChars : { 100, 2 }) {
            const std::optional<QString> text = controlText(maxChars);
            QVERIFY(text);
            QCOMPARE(*text, u"Real words"_s.left(maxChars));
        }
    }

    // A control that goes while its page is still reading gives no answer,
    // not even an empty one as its page goes.
    void noAnswerAfterTheControl()
    {
        QVERIFY(load(page("<p>Words</p>")));
        bool answered = false;
        m_control->plainText(100, [&answered](const QString &) { answered = true; });
        m_control.reset();
        QCoreApplication::processEvents();
        QVERIFY(!answered);
    }

private:
    bool load(const QByteArray &html, const QByteArray &mimeType = "text/html")
    {
        m_control = std::make_unique<TRestrictedWebBrowser>();
        m_control->setGeometry(0, 0, 800, 600);
        m_control->show();
        const QString path = u"/page%1"_s.arg(++m_pages);
        m_server->setPage(path, html, mimeType);
        QSignalSpy loaded(m_control.get(), &TBrowserControl::loadFinished);
        m_control->navigate(m_server->url(path).toString());
        return loaded.wait(Timeout) && loaded.first().first().toBool();
    }
    // The engine's own plain text of the page; none when it does not answer.
    std::optional<QString> engineText()
    {
        std::optional<QString> text;
        m_control->page()->toPlainText([&](const QString &t) { text = t; });
        return QTest::qWaitFor([&] { return text.has_value(); }, Timeout) ? text : std::nullopt;
    }
    std::optional<QString> controlText(int maxChars)
    {
        std::optional<QString> text;
        m_control->plainText(maxChars, [&](const QString &t) { text = t; });
        return QTest::qWaitFor([&] { return text.has_value(); }, Timeout) ? text : std::nullopt;
    }

    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<TRestrictedWebBrowser> m_control;
    int m_pages = 0;
};

VL_ENGINE_TEST_MAIN(TestPageTextScript)
#include "tst_pagetextscript.moc"
