/*
 * Loads built-in pages in a real web engine and checks what reaches the scheme handler and what
 * the engine stops before it. Apart from the intro test, which uses the program's own profile, the
 * page tests use a fresh profile whose RecordingHandler lists each request. An empty list then
 * means that the engine itself refused the load. init() and cleanup() build and free the profile,
 * view and server around each test, and results are awaited through signals or polling.
 */
#include "resources/builtin.h"
#include "resources/schemehandler.h"

#include "support/enginetestmain.h"
#include "support/testhttpserver.h"
#include "web/engine/webprofile.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineView>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Milliseconds for a single wait, not for a whole test. Waits end as soon as their condition
// holds.
constexpr int Timeout = 15000;

// The program's handler, with every request it is asked written down.
class RecordingHandler : public SchemeHandler
{
public:
    using SchemeHandler::SchemeHandler;
    QStringList requests; // "METHOD url"

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        // Written down before the handler answers, so refused and unknown requests are listed as
        // well. The address is in toString() form, which the tests compare with.
        requests.append(QString::fromLatin1(job->requestMethod()) + u' ' + job->requestUrl().toString());
        SchemeHandler::requestStarted(job);
    }
};

// A page that keeps the console messages, where the engine reports blocked loads.
class ConsolePage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    QStringList messages;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int, const QString &) override
    {
        messages.append(message);
    }
};

// Runs a script in the page and hands back its result; the callback may come
// after the caller gave up, so its target lives on the heap.
QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    // The optional tells "no answer yet" from an answer that is itself an invalid QVariant.
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    // Waiting runs the event loop, which is what lets the callback arrive.
    if (!QTest::qWaitFor([&result] { return result->has_value(); }, Timeout))
        return u"<no answer>"_s;
    return **result;
}

// Addresses of the running test binary, since no other executable is named.
QUrl address(const QString &name)
{
    return QUrl::fromUserInput(Builtin::AddressOf(name));
}

} // namespace

class TestBuiltinEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void introShowsItsPictures();
    void emptyPage();
    void unknownNameFails();
    void webPageCannotLoadBuiltinImage();
    void webPageCannotNavigateToBuiltinPage();
    void postIsRefused();

private:
    // A profile of our own, so that the handler's requests can be seen.
    std::unique_ptr<QWebEngineProfile> m_profile; // outlives every page of a test; freed in cleanup
    RecordingHandler *m_handler = nullptr;        // owned by m_profile
    // Parent of the pages the tests make, so deleting it deletes them too.
    QWebEngineView *m_view = nullptr;
    TestHttpServer *m_server = nullptr;
};

void TestBuiltinEngine::initTestCase()
{
    // The path begins with a slash, which makes three after "res:" and leaves the host empty. If
    // this fails, Qt Test runs none of the other tests.
    QCOMPARE(Builtin::AddressOf(u"intro"_s), "res://"_L1 + QCoreApplication::applicationFilePath() + "/intro"_L1);
}

void TestBuiltinEngine::init()
{
    // A profile without a name is off the record, so no test finds cookies or cache of an earlier
    // one.
    m_profile = std::make_unique<QWebEngineProfile>();
    m_handler = new RecordingHandler(m_profile.get());
    // Has to come before a page of this profile loads a res address, or nothing would answer it.
    m_profile->installUrlSchemeHandler("res", m_handler);
    m_view = new QWebEngineView;
    m_view->resize(800, 600);
    m_view->show();
    m_server = new TestHttpServer(this);
}

void TestBuiltinEngine::cleanup()
{
    // The view goes first and takes its pages along, because a profile must not be freed while a
    // page still uses it. The profile goes last, together with the handler it owns.
    delete m_view;
    m_view = nullptr;
    delete m_server;
    m_server = nullptr;
    m_profile.reset();
}

// m_handler sees nothing of this test, so the pictures are checked through the page itself: their
// resolved addresses and their real sizes.
void TestBuiltinEngine::introShowsItsPictures()
{
    // The program's own profile serves the page.
    auto *page = new QWebEnginePage(VestalineProfile(), m_view);
    m_view->setPage(page);
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    page->load(address(u"intro"_s));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Timeout);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(page->title(), u"Vestaline"_s);

    // The heading icon and the background resolve beside the page.
    QCOMPARE(evaluate(page, u"document.querySelector('h1 img').src"_s).toString(), address(u"ico_vl"_s).toString());
    // The width stays 0 until the picture has been decoded, hence the polling.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, u"document.querySelector('h1 img').naturalWidth"_s).toInt(), 32, Timeout);
    QCOMPARE(evaluate(page, u"document.querySelector('h1 img').naturalHeight"_s).toInt(), 32);
    // The computed style gives the full address, although the page itself says only "intro_bg".
    QCOMPARE(evaluate(page, u"getComputedStyle(document.body).backgroundImage"_s).toString(),
             u"url(\"%1\")"_s.arg(address(u"intro_bg"_s).toString()));
    // The style does not tell whether the background really loaded. The first call starts loading
    // the same picture into an Image kept on the window, and later calls find it there and read
    // its size: "0x0" until it has arrived, then "232x260".
    const QString background = uR"((function() {
        if (!window.background) { window.background = new Image(); window.background.src = 'intro_bg'; }
        return window.background.naturalWidth + 'x' + window.background.naturalHeight;
    })())"_s;
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, background).toString(), u"232x260"_s, Timeout);
    QCOMPARE(evaluate(page, u"document.querySelectorAll('dt').length"_s).toInt(), 10);
}

void TestBuiltinEngine::emptyPage()
{
    auto *page = new QWebEnginePage(m_profile.get(), m_view);
    m_view->setPage(page);
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    // Names are matched without regard to case.
    page->load(address(u"EMPTY"_s));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Timeout);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(page->title(), u"Vestaline"_s);
    QCOMPARE(evaluate(page, u"document.body.innerHTML"_s).toString(), QString());
    // One request, with the name in the case it was given: the engine does not change it, so the
    // lookup has to ignore case.
    QCOMPARE(m_handler->requests, QStringList{u"GET "_s + address(u"EMPTY"_s).toString()});
}

void TestBuiltinEngine::unknownNameFails()
{
    auto *page = new QWebEnginePage(m_profile.get(), m_view);
    m_view->setPage(page);
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    page->load(address(u"nothing"_s));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Timeout);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // The request did reach the handler, so the failure is the handler's answer and not a block by
    // the engine.
    QCOMPARE(m_handler->requests.size(), 1);
}

void TestBuiltinEngine::webPageCannotLoadBuiltinImage()
{
    const QString icon = address(u"ico_vl"_s).toString();
    // The picture's two event handlers write the outcome into the title, so waiting for "refused"
    // also rules out that it loaded.
    m_server->setPage(u"/image.html"_s,
                      uR"(<html><head><title>web</title></head><body>
                          <img id="icon" src="%1" onload="document.title='loaded'" onerror="document.title='refused'">
                          </body></html>)"_s.arg(icon).toUtf8());
    auto *page = new ConsolePage(m_profile.get(), m_view);
    m_view->setPage(page);
    page->load(m_server->url(u"/image.html"_s));
    QTRY_COMPARE_WITH_TIMEOUT(page->title(), u"refused"_s, Timeout);
    QCOMPARE(evaluate(page, u"document.getElementById('icon').naturalWidth"_s).toInt(), 0);
    // The engine refused the picture without asking the handler.
    QVERIFY(m_handler->requests.isEmpty());
}

void TestBuiltinEngine::webPageCannotNavigateToBuiltinPage()
{
    m_server->setPage(u"/page.html"_s, "<html><head><title>web</title></head><body>a web page</body></html>");
    auto *page = new ConsolePage(m_profile.get(), m_view);
    m_view->setPage(page);
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    const QUrl web = m_server->url(u"/page.html"_s);
    page->load(web);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Timeout);
    QVERIFY(finished.at(0).at(0).toBool());

    const QString intro = address(u"intro"_s).toString();
    // Starts from an ordinary web page that has finished loading, as a link or script on a site
    // would.
    page->runJavaScript(u"window.location = '%1';"_s.arg(intro));
    // The engine says so on the page's console and goes nowhere.
    QTRY_VERIFY_WITH_TIMEOUT(page->messages.join(u'\n').contains(u"Not allowed to load local resource: "_s + intro),
                             Timeout);
    // Checked only after the console message, when the engine has already decided. Before that, an
    // unchanged address would prove nothing.
    QCOMPARE(page->url(), web);
    QCOMPARE(evaluate(page, u"location.href"_s).toString(), web.toString());
    // Still only the first load: the refused navigation did not end as a load of its own.
    QCOMPARE(finished.size(), 1);
    QVERIFY(m_handler->requests.isEmpty());
}

void TestBuiltinEngine::postIsRefused()
{
    auto *page = new QWebEnginePage(m_profile.get(), m_view);
    m_view->setPage(page);
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    // The form has to be sent from a built-in page, since the engine would stop a web page before
    // the handler is asked.
    page->load(address(u"intro"_s));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, Timeout);
    QVERIFY(finished.at(0).at(0).toBool());

    // A form sent from the built-in page to a built-in address.
    const QString empty = address(u"empty"_s).toString();
    page->runJavaScript(uR"(var form = document.createElement('form');
        form.method = 'post'; form.action = '%1';
        document.body.appendChild(form); form.submit();)"_s.arg(empty));
    // The second signal belongs to the form; the first was the intro page.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, Timeout);
    QCOMPARE(finished.at(1).at(0).toBool(), false);
    // Looks for the entry instead of comparing the list, which also holds the GET of the intro
    // page.
    QVERIFY2(m_handler->requests.contains(u"POST "_s + empty), qPrintable(m_handler->requests.join(u", "_s)));
    // Both the intro page and the empty page have this title, so another one shows that neither is
    // on screen.
    QVERIFY(page->title() != u"Vestaline"_s);
}

VL_ENGINE_TEST_MAIN(TestBuiltinEngine)
#include "tst_builtin_engine.moc"
