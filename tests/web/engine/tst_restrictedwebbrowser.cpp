/*
 * Runs a TRestrictedWebBrowser against a local HTTP server and checks which events the control
 * reports, and in what order. A Recorder turns the control's callbacks into text lines, and the
 * tests compare those lines with the lists their data rows expect. Navigations and scripts run
 * asynchronously, so a test starts something, waits with a QTRY macro until the log matches, and
 * then looks at the server, the history or the files. Several tests finish by loading /end: any
 * stray event of the earlier step would show up in front of it. The pages are registered once for
 * the run, while the control and its log are new for each data row.
 */
#include "web/engine/restrictedwebbrowser.h"

#include "base/vldata.h"
#include "support/enginetestmain.h"
#include "support/testhttpserver.h"
#include "support/xkeys.h"
#include "web/downloadlist.h"
#include "web/engine/enginedownloads.h"
#include "web/engine/webprofile.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// In milliseconds. This is the longest a single wait may take, not a fixed delay: the QTRY macros
// go on as soon as their condition holds.
constexpr int LoadTimeout = 15000;

// Records every event of a control as one line, with the test server's
// address prefix cut off ("before top /a", "complete /a", "progress 0/0").
class Recorder : public IBrowserEvents
{
public:
    // Server address without its final slash, so that a shortened URL still starts with one and
    // reads like the paths given to setPage(). The Browser constructor sets it before the control
    // can report anything.
    QString base;
    QStringList log;
    // Answers before-navigate: true cancels.
    std::function<bool(bool topLevel, const QString &url)> cancelIf;
    // Answer to new-window requests: allowed when a host is set.
    TBrowserControl *newWindowHost = nullptr;
    bool altAtLastBeforeNavigate = false;

    // An address outside the test server comes back whole, which is why the refused connection row
    // of completion_data() expects the full address in its lines. Status texts that are no address
    // pass through unchanged too.
    QString shortUrl(const QString &url) const
    {
        return url.startsWith(base) ? url.mid(base.size()) : url;
    }

    void Web1BeforeNavigate2(TBrowserControl *, bool topLevel, const QString &url,
                             bool &cancel) override
    {
        // Logged before cancelIf is asked, so a cancelled navigation still leaves its "before"
        // line. The cancelling rows of beforeNavigate_data() rely on this.
        log << u"before %1 %2"_s.arg(topLevel ? u"top"_s : u"sub"_s, shortUrl(url));
        // Sampled inside the callback because altClick() needs the state at the moment the control
        // asks, not the state after the click has been handled.
        altAtLastBeforeNavigate = AltDown();
        if (cancelIf)
            cancel = cancelIf(topLevel, shortUrl(url));
    }
    void Web1NavigateComplete2(TBrowserControl *, bool topLevel, const QString &url) override
    {
        log << (topLevel ? u"complete %1"_s : u"complete sub %1"_s).arg(shortUrl(url));
    }
    void Web1NewWindow2(TBrowserControl *, bool background, TBrowserControl *&host,
                        bool &cancel) override
    {
        log << (background ? u"newwindow background"_s : u"newwindow"_s);
        // Without a host both reference parameters keep the values the control passed in, so the
        // refused case tests the control's own default answer.
        if (newWindowHost) {
            host = newWindowHost;
            cancel = false;
        }
    }
    void Web1TitleChange(TBrowserControl *, const QString &text) override
    {
        log << u"title "_s + text;
    }
    void Web1StatusTextChange(TBrowserControl *, const QString &text) override
    {
        log << u"status "_s + shortUrl(text);
    }
    void Web1ProgressChange(TBrowserControl *, int progress, int progressMax) override
    {
        log << u"progress %1/%2"_s.arg(progress).arg(progressMax);
    }
    void Web1WebClose(TBrowserControl *) override { log << u"close"_s; }
    void Web1NavigateAbandoned(TBrowserControl *, const QString &url) override
    {
        log << u"abandoned "_s + shortUrl(url);
        // The callback may give up the very control that is reporting, as
        // downloadOutlivesItsPage() does, so nothing here touches the control afterwards.
        if (onAbandoned)
            onAbandoned();
    }
    // Runs when a navigation ends without a page.
    std::function<void()> onAbandoned;
    void Web1UserInput(TBrowserControl *) override { log << u"input"_s; }
    void Web1WebMove(TBrowserControl *, qint16 &newLeft, qint16 &newTop) override
    {
        log << u"move %1,%2"_s.arg(newLeft).arg(newTop);
    }
    void Web1WebResize(TBrowserControl *, quint16 &newWidth, quint16 &newHeight) override
    {
        log << u"resize %1x%2"_s.arg(newWidth).arg(newHeight);
    }

    // Only the navigation events, in order.
    QStringList navigation() const
    {
        QStringList out;
        for (const QString &line : log) {
            if (line.startsWith(u"before "_s) || line.startsWith(u"complete "_s))
                out << line;
        }
        return out;
    }
    QStringList withPrefix(const QString &prefix) const
    {
        QStringList out;
        for (const QString &line : log) {
            if (line.startsWith(prefix))
                out << line;
        }
        return out;
    }
    // The tests take "progress 0/0" as the end of a load. The count matches whole lines, so
    // "progress 0/100", which marks the start, is not included.
    int loadEnds() const { return log.count(u"progress 0/0"_s); }
};

// A control with its own recorder.
struct Browser
{
    // Declared before the control and therefore destroyed after it: the control holds a plain
    // pointer to this recorder.
    Recorder events;
    std::unique_ptr<TRestrictedWebBrowser> control;

    // With show set to false the control never becomes a window on screen, which newWindow() needs
    // for its host.
    Browser(const QString &base, bool show)
    {
        events.base = base;
        control = std::make_unique<TRestrictedWebBrowser>();
        control->setEvents(&events);
        if (show) {
            control->setGeometry(100, 80, 640, 480);
            control->show();
        }
    }
    ~Browser()
    {
        // Detached first, so that the control's destruction does not call back into the recorder
        // or into lambdas that refer to a test's locals. The control can be null here, because
        // downloadOutlivesItsPage() releases it from its Browser.
        if (control)
            control->setEvents(nullptr);
    }
};

} // namespace

// Qt Test calls initTestCase() once, then init(), the test and cleanup() for each data row. The
// data functions run after initTestCase(), so completion_data() can already use m_deadPort.
class TestRestrictedWebBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void beforeNavigate_data();
    void beforeNavigate();
    void completion_data();
    void completion();
    void newWindow_data();
    void newWindow();
    void historyGo_data();
    void historyGo();
    void pageWindowRequests_data();
    void pageWindowRequests();
    void silent_data();
    void silent();
    void altClick_data();
    void altClick();
    void download_data();
    void download();
    void downloadOutlivesItsPage_data();
    void downloadOutlivesItsPage();
    void selectionLinks_data();
    void selectionLinks();
    void selectionLinksErrors_data();
    void selectionLinksErrors();

private:
    QString base() const;
    QString address(const QString &path) const { return m_server->url(path).toString(); }
    // Navigates and waits until the page has committed and finished loading.
    void load(Browser &browser, const QString &path);
    QVariant eval(TRestrictedWebBrowser *control, const QString &script,
                  quint32 world = QWebEngineScript::MainWorld);
    // A script-opened page hosted in a second control, shown on screen.
    void openPopup(std::unique_ptr<Browser> &host);

    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<Browser> m_browser;
    quint16 m_deadPort = 0;
    // The save dialog the program opens, for the tests that use it.
    TEngineDownloads::SaveFileChooser m_saveDialog;
};

void TestRestrictedWebBrowser::initTestCase()
{
    // Qt then uses separate test locations for its standard paths, so the run does not mix with
    // the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    // Kept before the first cleanup() sets the hook to null. The dialog row of
    // downloadOutlivesItsPage() needs the program's own chooser and could not get it back
    // otherwise.
    m_saveDialog = TEngineDownloads::ChooseSaveFile;
    // As in the program, where every browser instance installs it.
    InstallModifierTracker();
    m_server = std::make_unique<TestHttpServer>();
    // This page is the common starting point of many rows, which find the links by their ids. The
    // fragment link stays within the document, and no page is registered for /nf, so that link and
    // the 404 row ask for something the server does not have.
    m_server->setPage(u"/a"_s,
                      "<html><head><title>A</title></head><body>"
                      "<p><a id=l href='/b'>to page b</a> <a id=f href='#frag'>fragment</a> "
                      "<a id=n href='/nf'>missing</a></p><div id=frag>x</div></body></html>");
    m_server->setPage(u"/b"_s,
                      "<html><head><title>B</title></head><body><a href='/c'>c</a></body></html>");
    m_server->setPage(u"/c"_s, "<html><head><title>C</title></head><body>c</body></html>");
    m_server->setRedirect(u"/moved"_s, 302, "/b");
    m_server->setPage(u"/end"_s, "<html><head><title>End</title></head><body>end</body></html>");
    m_server->setPage(u"/frames"_s,
                      "<html><head><title>Frames</title></head><body><iframe "
                      "src='/b'></iframe></body></html>");
    m_server->setPage(u"/opener"_s,
                      "<html><head><title>Opener</title></head><body>opener</body></html>");
    m_server->setPage(u"/popup"_s,
                      "<html><head><title>Popup</title></head><body>popup</body></html>");
    // The handler asks to stay in each of the ways a page can: preventDefault(), returnValue and a
    // return value. Without a margin the 400x300 block covers the point 50,50 that silent()
    // clicks.
    m_server->setPage(
            u"/unload"_s,
            "<html><head><title>Unload</title><script>"
            "window.onbeforeunload = function (e) { e.preventDefault(); e.returnValue = 'stay'; "
            "return 'stay'; };</script></head>"
            "<body style='margin:0'><div "
            "style='width:400px;height:300px'>press</div></body></html>");
    // The engine does not display application/octet-stream, so navigating here turns into a
    // download instead of a page.
    m_server->setPage(u"/dl"_s, "downloaded bytes", "application/octet-stream");
    // Spaces, line breaks and nesting matter here, since selectionLinks_data() counts character
    // offsets into these text nodes. The first text node of l2 is a line break, four spaces and
    // "second ", so offset 5 is just before the "s". The address /one occurs twice to show whether
    // duplicates are kept, and 'two' is relative to show that links come back as full addresses.
    m_server->setPage(
            u"/sel"_s,
            "<html><head><title>Sel</title></head><body>"
            "<p id=p1>Start <a id=l1 href='/one'>first link</a> middle\n"
            "  <a id=l2 href='two'>\n    second <b>bold</b> link\n  </a> and "
            "<a id=l3 href='/three'>third</a> end.</p>"
            "<p id=p2>Again <a id=l4 href='/one'>first again</a> and an image "
            "<a id=l5 href='/image'><img src='/none.png' width=10 height=10></a> "
            "<a id=l6 href='/mixed'>mixed <img src='/none.png' width=10 height=10></a>.</p>"
            "<p><input id=i1 value='typed text'></p>"
            "</body></html>");
    m_server->setPage(u"/frameset"_s,
                      "<html><head><title>Frameset</title></head>"
                      "<frameset cols='50%,50%'><frame src='/sel'><frame src='/sel'></frameset></html>");
    // A port that refuses connections: listen on a free one, then close it.
    QTcpServer closed;
    // Port 0 lets the system pick a free port. Once the listener is closed nobody answers there,
    // and a connection is refused at once instead of running into a timeout.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    m_deadPort = closed.serverPort();
    closed.close();
}

void TestRestrictedWebBrowser::init()
{
    m_browser = std::make_unique<Browser>(base(), true);
}

void TestRestrictedWebBrowser::cleanup()
{
    // The browser goes first, while the save hook is still in place. The hook must not outlive the
    // test, because the lambdas the tests install capture their local variables by reference.
    m_browser.reset();
    TEngineDownloads::ChooseSaveFile = nullptr;
}

QString TestRestrictedWebBrowser::base() const
{
    QString url = m_server->url(u"/"_s).toString();
    url.chop(1);
    return url;
}

void TestRestrictedWebBrowser::load(Browser &browser, const QString &path)
{
    // The number of finished loads is taken before navigating, because the log may already hold a
    // "complete" line for the same path; only a further load end proves that this load ran. The
    // path must be the one finally shown: /moved would complete as /b and the wait would time out.
    // On a timeout the macro leaves only this helper, and the calling test goes on with a failure
    // recorded.
    const int ends = browser.events.loadEnds();
    browser.control->navigate(address(path));
    QTRY_VERIFY_WITH_TIMEOUT(browser.events.navigation().contains(u"complete "_s + path)
                                     && browser.events.loadEnds() > ends,
                             LoadTimeout);
}

QVariant TestRestrictedWebBrowser::eval(TRestrictedWebBrowser *control, const QString &script,
                                        quint32 world)
{
    // Shared with the callback, so that an answer arriving after a timeout still has somewhere to
    // go. The optional tells "no answer yet" from a script that answered with an invalid value.
    auto result = std::make_shared<std::optional<QVariant>>();
    control->page()->runJavaScript(script, world,
                                   [result](const QVariant &value) { *result = value; });
    // On failure the QTRY macros execute a plain return, which would not compile in a function
    // returning QVariant, so the wait sits in a void lambda. After a timeout the caller gets an
    // invalid QVariant.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), LoadTimeout); }();
    return result->value_or(QVariant());
}

void TestRestrictedWebBrowser::openPopup(std::unique_ptr<Browser> &host)
{
    // The host is created before the script runs, because the new-window event has to be answered
    // with it on the spot. It is also set before the first wait, so the caller has a valid pointer
    // even if a load here times out.
    host = std::make_unique<Browser>(base(), true);
    host->control->setGeometry(200, 150, 400, 300);
    load(*m_browser, u"/opener"_s);
    m_browser->events.newWindowHost = host->control.get();
    m_browser->control->page()->runJavaScript(u"window.open('/popup')"_s);
    QTRY_VERIFY_WITH_TIMEOUT(host->events.navigation().contains(u"complete /popup"_s), LoadTimeout);
    // The host's recorder is new, so a single load end belongs to the popup. Waiting for it keeps
    // late load events out of the log that the test clears next.
    QTRY_VERIFY_WITH_TIMEOUT(host->events.loadEnds() > 0, LoadTimeout);
}

void TestRestrictedWebBrowser::beforeNavigate_data()
{
    // With an empty script the test navigates to target; otherwise it loads start and runs the
    // script there. The cancelled path is compared with the shortened URL. The sub-frame rows
    // expect no "complete sub" line: only the top-level page reports its completion.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("cancelled");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("top-level") << QString() << QString() << u"/a"_s << QString()
                               << QStringList{ u"before top /a"_s, u"complete /a"_s };
    QTest::newRow("sub-frame") << QString() << QString() << u"/frames"_s << QString()
                               << QStringList{ u"before top /frames"_s, u"complete /frames"_s,
                                               u"before sub /b"_s };
    QTest::newRow("cancelled link") << u"/a"_s << u"document.getElementById('l').click()"_s
                                    << QString() << u"/b"_s << QStringList{ u"before top /b"_s };
    QTest::newRow("cancelled sub-frame")
            << QString() << QString() << u"/frames"_s << u"/b"_s
            << QStringList{ u"before top /frames"_s, u"complete /frames"_s, u"before sub /b"_s };
}

void TestRestrictedWebBrowser::beforeNavigate()
{
    QFETCH(QString, start);
    QFETCH(QString, script);
    QFETCH(QString, target);
    QFETCH(QString, cancelled);
    QFETCH(QStringList, expected);

    Recorder &events = m_browser->events;
    if (!start.isEmpty()) {
        load(*m_browser, start);
        events.log.clear();
    }
    events.cancelIf = [cancelled](bool, const QString &url) { return url == cancelled; };
    // Only requests after this point count, so whatever the start page fetched cannot be mistaken
    // for the cancelled address.
    const int requestsBefore = m_server->requests().size();

    if (script.isEmpty())
        m_browser->control->navigate(address(target));
    else
        m_browser->control->page()->runJavaScript(script);
    QTRY_COMPARE_WITH_TIMEOUT(events.navigation(), expected, LoadTimeout);

    // Whatever was cancelled must never reach the server nor the page: load
    // another page behind it and look at what happened in between.
    load(*m_browser, u"/end"_s);
    QCOMPARE(events.navigation(),
             (expected + QStringList{ u"before top /end"_s, u"complete /end"_s }));
    if (!cancelled.isEmpty())
        QVERIFY(!m_server->requests().mid(requestsBefore).contains(cancelled));
    // Neither a cancelled link nor a frame's own load may add an entry. For the cancelled link the
    // list is /a, /end; for both sub-frame rows it is /frames, /end.
    const QList<QWebEngineHistoryItem> items = m_browser->control->page()->history()->items();
    QStringList history;
    for (const QWebEngineHistoryItem &item : items)
        history << events.shortUrl(item.url().toString());
    QCOMPARE(history,
             (start.isEmpty() ? QStringList{ target } : QStringList{ start })
                     + QStringList{ u"/end"_s });
}

void TestRestrictedWebBrowser::completion_data()
{
    QTest::addColumn<QString>("path"); // navigate here, or
    QTest::addColumn<QString>("script"); // run this on page /a
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("loads"); // whether a load with progress runs
    QTest::addColumn<QString>("title");

    // Already a complete address, unlike the other paths, so completion() passes it on without
    // address(). The failed load is still expected to report a completion under the address asked
    // for.
    const QString dead = u"http://127.0.0.1:%1/x"_s.arg(m_deadPort);
    QTest::newRow("page") << u"/b"_s << QString()
                          << QStringList{ u"before top /b"_s, u"complete /b"_s } << true << u"B"_s;
    QTest::newRow("link click") << QString() << u"document.getElementById('l').click()"_s
                                << QStringList{ u"before top /b"_s, u"complete /b"_s } << true
                                << u"B"_s;
    QTest::newRow("404") << u"/nf"_s << QString()
                         << QStringList{ u"before top /nf"_s, u"complete /nf"_s } << true
                         << QString();
    QTest::newRow("refused connection")
            << dead << QString() << QStringList{ u"before top "_s + dead, u"complete "_s + dead }
            << true << QString();
    // completion() starts on /a, so this row navigates to the page already shown and still expects
    // a full load. An empty title means that the title is not checked.
    QTest::newRow("same address again")
            << u"/a"_s << QString() << QStringList{ u"before top /a"_s, u"complete /a"_s } << true
            << QString();
    // A server redirect is no navigation of its own; a page that moves on
    // by itself starts one.
    QTest::newRow("server redirect")
            << u"/moved"_s << QString() << QStringList{ u"before top /moved"_s, u"complete /b"_s } << true
            << u"B"_s;
    QTest::newRow("reload") << QString() << u"location.reload()"_s
                            << QStringList{ u"before top /a"_s, u"complete /a"_s } << true
                            << QString();
    QTest::newRow("fragment link")
            << QString() << u"document.getElementById('f').click()"_s
            << QStringList{ u"before top /a#frag"_s, u"complete /a#frag"_s } << false << QString();
    QTest::newRow("pushState") << QString() << u"history.pushState({}, '', '/a/pushed')"_s
                               << QStringList{ u"before top /a/pushed"_s, u"complete /a/pushed"_s }
                               << false << QString();
    // The history starts as /a, then /a/ahead, and goes back to /a. The click made in the popstate
    // handler drops /a/ahead and adds /a#frag, so there are two entries before and after. A new
    // entry can therefore not be recognised by the number of entries alone, yet both of its events
    // are expected.
    QTest::newRow("fragment link replacing entries ahead")
            << QString()
            << u"history.pushState({}, '', '/a/ahead'); "
               "window.onpopstate = function () { document.getElementById('f').click(); }; history.back()"_s
            << QStringList{ u"before top /a/ahead"_s, u"complete /a/ahead"_s, u"complete /a"_s,
                            u"before top /a#frag"_s, u"complete /a#frag"_s }
            << false << QString();
    // Within one document, only a step that adds an entry is expected to report "before" as well.
    // Replacing the current entry, or going back as in the next row, reports just the completion.
    QTest::newRow("replaceState") << QString() << u"history.replaceState({}, '', '/a/replaced')"_s
                                  << QStringList{ u"complete /a/replaced"_s } << false << QString();
    QTest::newRow("back within the document")
            << QString() << u"history.pushState({}, '', '/a/pushed'); history.back()"_s
            << QStringList{ u"before top /a/pushed"_s, u"complete /a/pushed"_s, u"complete /a"_s }
            << false << QString();
}

void TestRestrictedWebBrowser::completion()
{
    QFETCH(QString, path);
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    QFETCH(bool, loads);
    QFETCH(QString, title);

    Recorder &events = m_browser->events;
    load(*m_browser, u"/a"_s);
    QVERIFY(m_browser->control->hasDocument());
    events.log.clear();

    if (!script.isEmpty())
        m_browser->control->page()->runJavaScript(script);
    else
        m_browser->control->navigate(path.startsWith(u'/') ? address(path) : path);
    QTRY_COMPARE_WITH_TIMEOUT(events.navigation(), expected, LoadTimeout);
    if (loads) {
        // Exactly one load end: a second one would mean that the control reported the same load
        // twice. This wait also makes the log complete for the order checks that follow.
        QTRY_COMPARE_WITH_TIMEOUT(events.loadEnds(), 1, LoadTimeout);
        // The completion comes after the load started and before its end.
        const qsizetype complete = events.log.indexOf(expected.last());
        QVERIFY(events.log.indexOf(u"progress 0/100"_s) < complete);
        QCOMPARE(events.log.last(), u"progress 0/0"_s);
        QVERIFY(complete < events.log.size() - 1);
        if (!title.isEmpty()) {
            // Titles may change more than once during a load, so the last one counts. It has to
            // come after the completion, so that a listener does not give the new title to the old
            // page.
            QCOMPARE(events.withPrefix(u"title "_s).last(), u"title "_s + title);
            QVERIFY(complete < events.log.lastIndexOf(u"title "_s + title));
        }
    } else {
        // Steps within a document load nothing, so not even a start of progress may be reported.
        QVERIFY(events.withPrefix(u"progress"_s).isEmpty());
    }

    // Nothing is reported twice: a later navigation follows directly.
    load(*m_browser, u"/end"_s);
    QCOMPARE(events.navigation(),
             (expected + QStringList{ u"before top /end"_s, u"complete /end"_s }));
}

void TestRestrictedWebBrowser::newWindow_data()
{
    QTest::addColumn<bool>("allow");
    QTest::newRow("refused") << false;
    QTest::newRow("allowed into a never-shown control") << true;
}

void TestRestrictedWebBrowser::newWindow()
{
    QFETCH(bool, allow);

    // This host stays hidden and refuses whatever it is asked to load. In the allowed row the
    // popup therefore gets as far as the host's "before" event, which proves the hand-over without
    // a page being fetched.
    Browser host(base(), false);
    host.events.cancelIf = [](bool, const QString &) { return true; };
    load(*m_browser, u"/opener"_s);
    Recorder &events = m_browser->events;
    events.log.clear();
    if (allow)
        events.newWindowHost = host.control.get();
    const int requestsBefore = m_server->requests().size();

    m_browser->control->page()->runJavaScript(u"window.open('/popup')"_s);
    // The whole log is compared, not just the navigation lines: the opener must report the request
    // once and nothing else, since the popup's address is the host's business.
    QTRY_COMPARE_WITH_TIMEOUT(events.log, QStringList{ u"newwindow"_s }, LoadTimeout);
    if (allow) {
        QTRY_COMPARE_WITH_TIMEOUT(host.events.navigation(), QStringList{ u"before top /popup"_s },
                                  LoadTimeout);
    }

    load(*m_browser, u"/end"_s);
    QCOMPARE(events.navigation(), (QStringList{ u"before top /end"_s, u"complete /end"_s }));
    QCOMPARE(host.events.navigation(),
             allow ? QStringList{ u"before top /popup"_s } : QStringList());
    // Neither the refused window nor the one its host cancelled may have reached the server, and
    // the host is left without a document.
    QVERIFY(!m_server->requests().mid(requestsBefore).contains(u"/popup"_s));
    QVERIFY(!host.control->hasDocument());
}

void TestRestrictedWebBrowser::historyGo_data()
{
    // The history is /a, /b, /c with /c current. An address is looked up among the entries, so /a
    // is a jump over two of them, while an unknown address and the current one give false.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("jumps");
    QTest::newRow("back two entries") << u"/a"_s << true;
    QTest::newRow("back one entry") << u"/b"_s << true;
    QTest::newRow("unknown address") << u"/elsewhere"_s << false;
    QTest::newRow("current entry") << u"/c"_s << false;
}

void TestRestrictedWebBrowser::historyGo()
{
    QFETCH(QString, address);
    QFETCH(bool, jumps);

    load(*m_browser, u"/a"_s);
    load(*m_browser, u"/b"_s);
    load(*m_browser, u"/c"_s);
    Recorder &events = m_browser->events;
    events.log.clear();

    // The test's own address variable hides the method of that name, hence the this->. The result
    // has to say at once whether a jump was started, before any event arrives.
    QCOMPARE(m_browser->control->historyGo(this->address(address)), jumps);
    if (jumps) {
        QTRY_COMPARE_WITH_TIMEOUT(
                events.navigation(),
                (QStringList{ u"before top "_s + address, u"complete "_s + address }), LoadTimeout);
        // The jump must move within the history rather than add an entry, so the current item is
        // checked along with the events.
        QCOMPARE(m_browser->control->page()->history()->currentItem().url(),
                 m_server->url(address));
    } else {
        // There is no event to wait for when nothing happens. Loading /end instead shows that no
        // jump was under way: its two lines must be the only ones.
        load(*m_browser, u"/end"_s);
        QCOMPARE(events.navigation(), (QStringList{ u"before top /end"_s, u"complete /end"_s }));
    }
}

void TestRestrictedWebBrowser::pageWindowRequests_data()
{
    QTest::addColumn<QString>("script"); // run in the popup; empty: resize the control
    QTest::addColumn<QString>("expected");
    // Pages ask for their top-level window's frame geometry; the control
    // reports what that means for itself: the same shift and growth applied
    // to the control ({...} is filled in from the geometry of the moment).
    QTest::newRow("close") << u"window.close()"_s << u"close"_s;
    // moveTo() places the outer frame, while the event gives the control's own position. If the
    // control sits 4 right of and 30 below the frame's corner, moveTo(30, 40) is expected as "move
    // 34,70". The relative requests need no such correction, as frame and control shift or grow by
    // the same amount.
    QTest::newRow("moveTo") << u"window.moveTo(30, 40)"_s << u"move {30+dx},{40+dy}"_s;
    QTest::newRow("moveBy") << u"window.moveBy(-5, 7)"_s << u"move {x-5},{y+7}"_s;
    // The requested size includes the frame. With a frame 8 wider and 34 higher than the control,
    // resizeTo(300, 200) is expected as "resize 292x166".
    QTest::newRow("resizeTo") << u"window.resizeTo(300, 200)"_s << u"resize {300-fw}x{200-fh}"_s;
    QTest::newRow("resizeBy") << u"window.resizeBy(20, -10)"_s << u"resize {w+20}x{h-10}"_s;
    QTest::newRow("own resize") << QString() << u"resize 500x350"_s;
}

void TestRestrictedWebBrowser::pageWindowRequests()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);

    std::unique_ptr<Browser> popup;
    openPopup(popup);
    QVERIFY(popup);
    TRestrictedWebBrowser *control = popup->control.get();
    // The geometry is read before the script runs, because the expected numbers are relative to it
    // and the test later checks that it has not changed.
    const QRect geometry = control->geometry();
    const QRect frame = control->window()->frameGeometry();
    const QPoint position = control->mapToGlobal(QPoint(0, 0));
    const int dx = position.x() - frame.x(), dy = position.y() - frame.y();
    const int fw = frame.width() - control->width(), fh = frame.height() - control->height();
    // The keys have to match the text between the braces in the data rows exactly. A key without a
    // counterpart leaves the braces in the expected line, and the comparison then fails.
    const QHash<QString, int> values{ { u"30+dx"_s, 30 + dx },
                                      { u"40+dy"_s, 40 + dy },
                                      { u"x-5"_s, position.x() - 5 },
                                      { u"y+7"_s, position.y() + 7 },
                                      { u"300-fw"_s, 300 - fw },
                                      { u"200-fh"_s, 200 - fh },
                                      { u"w+20"_s, control->width() + 20 },
                                      { u"h-10"_s, control->height() - 10 } };
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        expected.replace(u'{' + it.key() + u'}', QString::number(it.value()));
    Recorder &events = popup->events;
    events.log.clear();

    if (script.isEmpty()) {
        control->resize(500, 350);
    } else {
        control->page()->runJavaScript(script);
    }
    QTRY_COMPARE_WITH_TIMEOUT(events.log, QStringList{ expected }, LoadTimeout);
    // The control never acts on the request itself.
    if (!script.isEmpty())
        QCOMPARE(control->geometry(), geometry);
    // Also holds for window.close(): the control stays visible with its page loaded, and the
    // script run below shows that the page is still alive. Closing is left to whoever receives the
    // event.
    QVERIFY(control->isVisible());
    QCOMPARE(control->page()->url(), m_server->url(u"/popup"_s));
    QCOMPARE(eval(control, u"document.title"_s).toString(), u"Popup"_s);
}

void TestRestrictedWebBrowser::silent_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("title");

    // A script dialog holds up the page's script, so the title changes only once the dialog is
    // over or was never shown. The title also carries the answer: a silent control has confirm()
    // return false and prompt() return null, giving "after false" and "after null".
    QTest::newRow("alert, silent")
            << true << u"/a"_s << u"alert('hi'); document.title = 'after'"_s << u"after"_s;
    QTest::newRow("confirm, silent")
            << true << u"/a"_s << u"document.title = 'after ' + confirm('sure?')"_s
            << u"after false"_s;
    QTest::newRow("prompt, silent")
            << true << u"/a"_s << u"document.title = 'after ' + prompt('name?', 'x')"_s
            << u"after null"_s;
    // The page asks before it is left; a silent control lets it go.
    QTest::newRow("beforeunload, silent")
            << true << u"/unload"_s << u"location.href = '/end'"_s << u"End"_s;
    QTest::newRow("alert, not silent")
            << false << u"/a"_s << u"alert('hi'); document.title = 'after'"_s << u"after"_s;
}

void TestRestrictedWebBrowser::silent()
{
    QFETCH(bool, silent);
    QFETCH(QString, page);
    QFETCH(QString, script);
    QFETCH(QString, title);

    TRestrictedWebBrowser *control = m_browser->control.get();
    control->setSilent(silent);
    QCOMPARE(control->silent(), silent);
    // A mouse click needs a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(control));
    load(*m_browser, page);
    // The engine asks before leaving only a page that the user has used.
    QTest::mouseClick(control->view()->focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));

    // The engine's own dialog runs its own event loop: answer it from a
    // timer that looks for it there.
    QString dialogText;
    // Starts as true, so the check at the end fails if no dialog was ever found. It turns false
    // only when a dialog is seen while the page's new title is still missing.
    bool answeredLate = true;
    QTimer answer;
    answer.setInterval(50);
    connect(&answer, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            dialogText = box->text();
            // The page is held until the dialog is answered.
            answeredLate = m_browser->events.log.contains(u"title "_s + title);
            box->accept();
        }
    });
    // Started before the script, because the dialog can block the code below in its own event
    // loop, where only this timer would still run.
    answer.start();
    control->page()->runJavaScript(script);
    QTRY_VERIFY_WITH_TIMEOUT(m_browser->events.log.contains(u"title "_s + title), LoadTimeout);
    QCOMPARE(dialogText, silent ? QString() : u"hi"_s);
    if (!silent)
        QVERIFY(!answeredLate);
}

void TestRestrictedWebBrowser::altClick_data()
{
    // Chromium by itself takes an Alt-click on a link as a request to save its target. Here both
    // rows expect the same ordinary navigation, with Alt merely visible to the event handler.
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("plain click") << Qt::KeyboardModifiers();
    QTest::newRow("Alt-click") << Qt::KeyboardModifiers(Qt::AltModifier);
}

void TestRestrictedWebBrowser::altClick()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);

    int asked = 0;
    // An empty path stands for a cancelled dialog, and null is returned since no dialog exists.
    // The counter is expected to stay at zero; the stub keeps a real dialog from blocking the run
    // if it does not.
    TEngineDownloads::ChooseSaveFile = [&asked](QWidget *, const QString &, auto answer) {
        ++asked;
        answer(QString());
        return nullptr;
    };
    QSignalSpy downloads(VestalineProfile(), &QWebEngineProfile::downloadRequested);
    TRestrictedWebBrowser *control = m_browser->control.get();
    QVERIFY(QTest::qWaitForWindowExposed(control));
    load(*m_browser, u"/a"_s);
    // The middle of the link is measured in the page, as its place depends on the fonts. If eval()
    // times out the list is empty, which the size check below catches before the elements are
    // read.
    const QVariantList rect =
            eval(control,
                 u"(function () { var r = document.getElementById('l').getBoundingClientRect();"
                 " return [r.left + r.width / 2, r.top + r.height / 2]; })()"_s)
                    .toList();
    QCOMPARE(rect.size(), 2);
    const QPoint point(rect.at(0).toInt(), rect.at(1).toInt());
    m_browser->events.log.clear();

    // QWebEngineView passes input on to an inner widget, its focus proxy. Mouse events sent to the
    // view itself would not reach the page.
    QWidget *target = control->view()->focusProxy();
    QVERIFY(target);
    QTest::mouseMove(target, point);
    QTest::mouseClick(target, Qt::LeftButton, modifiers, point);
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->events.navigation(),
                              (QStringList{ u"before top /b"_s, u"complete /b"_s }), LoadTimeout);
    QCOMPARE(downloads.size(), 0);
    QCOMPARE(asked, 0);
    QCOMPARE(m_browser->events.altAtLastBeforeNavigate, modifiers.testFlag(Qt::AltModifier));
    // Alt's own release ends it (the release still carries Alt under X).
    sendXKey(target, QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QVERIFY(!AltDown());
}

void TestRestrictedWebBrowser::download_data()
{
    QTest::addColumn<bool>("choose");
    QTest::newRow("saved where the user chose") << true;
    QTest::newRow("dialog cancelled") << false;
}

void TestRestrictedWebBrowser::download()
{
    QFETCH(bool, choose);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // In a folder of its own, created beforehand, so the file lands there only if the chosen path
    // is really used.
    const QString chosen = dir.filePath(u"chosen/saved.bin"_s);
    QVERIFY(QDir().mkpath(QFileInfo(chosen).absolutePath()));
    QWidget *askedParent = nullptr;
    QString suggested;
    // Answers within the call itself, while the engine may still be working on the request.
    // downloadOutlivesItsPage() covers the answer that comes later.
    TEngineDownloads::ChooseSaveFile = [&](QWidget *parent, const QString &suggestion,
                                           auto answer) {
        askedParent = parent;
        suggested = suggestion;
        answer(choose ? chosen : QString());
        return nullptr;
    };
    // The engine's files in the downloads' folder, hidden ones included.
    const auto heldFiles = [] {
        return QDir(TEngineDownloads::Folder()).entryList(QDir::Files | QDir::Hidden);
    };
    // Taken before the download, since the folder may already hold files from other tests. Only
    // the difference matters.
    const QStringList heldBefore = heldFiles();
    QPointer<QWebEngineDownloadRequest> request;
    QWebEngineProfile *profile = VestalineProfile();
    // Watches the same signal as the program to get hold of the request, whose final state shows
    // how the answer was carried out. The QPointer turns null if the request is deleted.
    connect(profile, &QWebEngineProfile::downloadRequested, this,
            [&request](QWebEngineDownloadRequest *download) { request = download; });
    load(*m_browser, u"/a"_s);

    m_browser->control->navigate(address(u"/dl"_s));
    QTRY_VERIFY_WITH_TIMEOUT(request, LoadTimeout);
    // The connection belongs to the test object and would outlive this function, while its lambda
    // writes to a local variable.
    disconnect(profile, &QWebEngineProfile::downloadRequested, this, nullptr);
    QCOMPARE(askedParent, m_browser->control->window());
    QCOMPARE(QFileInfo(suggested).fileName(), u"dl"_s);
    if (choose) {
        QTRY_COMPARE_WITH_TIMEOUT(request->state(), QWebEngineDownloadRequest::DownloadCompleted,
                                  LoadTimeout);
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("downloaded bytes"));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(request->state(), QWebEngineDownloadRequest::DownloadCancelled,
                                  LoadTimeout);
        QVERIFY(!QFile::exists(chosen));
    }
    QVERIFY(!QFile::exists(suggested));
    // Nothing is left of the file the engine wrote while the user chose.
    QCOMPARE(heldFiles(), heldBefore);
    // The page stays where it was.
    QCOMPARE(m_browser->control->page()->url(), m_server->url(u"/a"_s));
    // The navigation was announced but never completes: a download leaves the current page in
    // place, so "before" is the last line.
    QCOMPARE(m_browser->events.navigation().last(), u"before top /dl"_s);
}

// The page that started a download goes (its instance released, its window
// closed) before the download comes, or while the user is asked where to
// save it: the question outlives the page, and the download ends up in the
// list, in the file chosen, with nothing of the page touched after it went.
void TestRestrictedWebBrowser::downloadOutlivesItsPage_data()
{
    // "before" drops the control as soon as its navigation is abandoned, "asked" drops it while
    // the answer is pending, and "dialog" does so under a real, visible file dialog. In each case
    // the second browser from init() stays open.
    QTest::addColumn<QString>("when");
    QTest::newRow("released before the download comes") << u"before"_s;
    QTest::newRow("released while asked") << u"asked"_s;
    QTest::newRow("window closed under the dialog") << u"dialog"_s;
}

void TestRestrictedWebBrowser::downloadOutlivesItsPage()
{
    QFETCH(QString, when);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString chosen = dir.filePath(u"kept.bin"_s);
    QVERIFY(QTest::qWaitForWindowExposed(m_browser->control.get()));
    auto page = std::make_unique<Browser>(base(), true);
    page->control->setGeometry(200, 150, 400, 300);
    // Becomes null when the control is destroyed, whoever deletes it, so the test can tell when
    // the page is really gone.
    QPointer<TRestrictedWebBrowser> control = page->control.get();
    QVERIFY(QTest::qWaitForWindowExposed(control));
    load(*page, u"/a"_s);

    // Who was asked, over which window, and whether the page was gone then.
    QList<QPointer<QWidget>> parents;
    bool goneWhenAsked = false;
    std::function<void(const QString &)> answer;
    if (when == u"dialog") {
        // Notes the parent and passes the call on to the program's own chooser, so this row works
        // with a real dialog.
        TEngineDownloads::ChooseSaveFile = [&](QWidget *parent, const QString &suggested,
                                               auto answered) {
            parents << parent;
            return m_saveDialog(parent, suggested, std::move(answered));
        };
    } else {
        TEngineDownloads::ChooseSaveFile = [&](QWidget *parent, const QString &, auto answered) {
            parents << parent;
            goneWhenAsked = !control;
            // Kept instead of called, so that the test decides when the user answers, which can be
            // after the page has gone.
            answer = std::move(answered);
            return nullptr;
        };
    }
    if (when == u"before") {
        // As the window releases an instance whose navigation showed no page.
        page->events.onAbandoned = [&] {
            // The order matters. Events are cut off first, because the control lives on until the
            // event loop deletes it. It is then released, so that its Browser does not delete it a
            // second time. deleteLater() is needed because this runs inside an event call of that
            // same control.
            page->control->setEvents(nullptr);
            page->control.release()->deleteLater();
        };
    }
    // The download list is shared by the whole process and may hold entries from earlier tests, so
    // the test counts from here.
    const qsizetype listed = TDownloadList::Instance().Entries().size();
    page->control->navigate(address(u"/dl"_s));
    QTRY_COMPARE_WITH_TIMEOUT(parents.size(), 1, LoadTimeout);

    if (when == u"before") {
        QVERIFY(goneWhenAsked);
        // Asked over a window that is still there.
        QCOMPARE(parents.first(), m_browser->control.get());
        answer(chosen);
    } else if (when == u"asked") {
        QCOMPARE(parents.first(), control.data());
        page.reset();
        QVERIFY(!control);
        answer(chosen);
    } else {
        // The dialog is a child of the control and is destroyed with it. That is why the question
        // must be asked a second time over the window that remains.
        QPointer<QFileDialog> first = control->findChild<QFileDialog *>();
        QVERIFY(first);
        QTRY_VERIFY_WITH_TIMEOUT(first->isVisible(), LoadTimeout);
        page.reset();
        QVERIFY(!first);
        // Opened again over the window that is left, and answered there.
        QTRY_COMPARE_WITH_TIMEOUT(parents.size(), 2, LoadTimeout);
        QCOMPARE(parents.last(), m_browser->control.get());
        auto *again = m_browser->control->findChild<QFileDialog *>();
        QVERIFY(again);
        QTRY_VERIFY_WITH_TIMEOUT(again->isVisible(), LoadTimeout);
        // As the user types the path and saves.
        auto *name = again->findChild<QLineEdit *>(u"fileNameEdit"_s);
        QVERIFY(name);
        name->setText(chosen);
        QTest::keyClick(name, Qt::Key_Return);
    }

    QTRY_COMPARE_WITH_TIMEOUT(TDownloadList::Instance().Entries().size(), listed + 1, LoadTimeout);
    // The entry is looked up by id on each try of the wait below, so its current state is read
    // rather than an old copy.
    const quint64 id = TDownloadList::Instance().Entries().last().id;
    QTRY_COMPARE_WITH_TIMEOUT(TDownloadList::Instance().Find(id)->state, TDownloadEntry::Finished,
                              LoadTimeout);
    const TDownloadEntry entry = *TDownloadList::Instance().Find(id);
    QCOMPARE(entry.path, chosen);
    QCOMPARE(entry.url, m_server->url(u"/dl"_s));
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("downloaded bytes"));
    // Hidden files are included, so a leftover temporary or partial file beside the chosen one
    // would be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList(u"kept.bin"_s));
    // The page that stayed knows nothing of it.
    QVERIFY(m_browser->events.withPrefix(u"abandoned"_s).isEmpty());
}

void TestRestrictedWebBrowser::selectionLinks_data()
{
    QTest::addColumn<QString>("select"); // script that sets the selection
    QTest::addColumn<QStringList>("expected");

    // Replaces the current selection with the range that the inserted statements set up. The
    // helper below names an element's first text node, since the offsets in the rows count
    // characters, not child elements.
    const QString range = u"var r = document.createRange(); %1; "
                          "var s = getSelection(); s.removeAllRanges(); s.addRange(r);"_s;
    const auto text = [](const QString &id) {
        return u"document.getElementById('%1').firstChild"_s.arg(id);
    };

    QTest::newRow("paragraph") << range.arg(
            u"r.selectNodeContents(document.getElementById('p1'))"_s)
                               << QStringList{ u"/one"_s, u"/two"_s, u"/three"_s };
    // The range starts after "fir" of "first link", so the link is only partly selected and left
    // out. A link counts only when its visible content lies wholly inside the selection; the next
    // row cuts "third" after "th" in the same way.
    QTest::newRow("start cuts the first link") << range.arg(
            u"r.setStart(%1, 3); r.setEnd(document.getElementById('p1').lastChild, 4)"_s.arg(
                    text(u"l1"_s))) << QStringList{ u"/two"_s, u"/three"_s };
    QTest::newRow("end cuts the last link")
            << range.arg(u"r.setStart(%1, 0); r.setEnd(%2, 2)"_s.arg(text(u"p1"_s), text(u"l3"_s)))
            << QStringList{ u"/one"_s, u"/two"_s };
    QTest::newRow("edges at the links' own text")
            << range.arg(u"r.setStart(%1, 0); r.setEnd(%2, 5)"_s.arg(text(u"l1"_s), text(u"l3"_s)))
            << QStringList{ u"/one"_s, u"/two"_s, u"/three"_s };
    // Offset 5 skips the line break and four spaces before "second", and offset 5 in the last node
    // is right after " link". Blank space that is not displayed may stay outside the selection
    // without the link being dropped.
    QTest::newRow("edges at the visible text of a spaced link")
            << range.arg(u"var l = document.getElementById('l2'); r.setStart(l.firstChild, 5); "
                         "r.setEnd(l.lastChild, 5)"_s)
            << QStringList{ u"/two"_s };
    QTest::newRow("inside one link's text")
            << range.arg(u"r.setStart(%1, 1); r.setEnd(%1, 4)"_s.arg(text(u"l1"_s)))
            << QStringList();
    // The result follows the order of the document and keeps repeats: /one is linked twice and so
    // is listed twice.
    QTest::newRow("select all") << u"document.execCommand('selectAll')"_s
                                << QStringList{ u"/one"_s, u"/two"_s,   u"/three"_s,
                                                u"/one"_s, u"/image"_s, u"/mixed"_s };
    QTest::newRow("select all children of the body")
            << u"getSelection().selectAllChildren(document.body)"_s
            << QStringList{
                   u"/one"_s, u"/two"_s, u"/three"_s, u"/one"_s, u"/image"_s, u"/mixed"_s
               };
    QTest::newRow("image link only") << range.arg(u"r.selectNode(document.getElementById('l5'))"_s)
                                     << QStringList{ u"/image"_s };
    // The range ends right after the word "mixed", before the image in that link. An image counts
    // as visible content too, so /mixed is left out although its text is fully selected.
    QTest::newRow("end before a link's image")
            << range.arg(u"r.setStart(%1, 0); r.setEnd(%2, 5)"_s.arg(text(u"p2"_s), text(u"l6"_s)))
            << QStringList{ u"/one"_s, u"/image"_s };
    QTest::newRow("no selection") << u"getSelection().removeAllRanges()"_s << QStringList();
}

void TestRestrictedWebBrowser::selectionLinks()
{
    QFETCH(QString, select);
    QFETCH(QStringList, expected);

    load(*m_browser, u"/sel"_s);
    // The added 0 gives the script a plain number as its result, whatever the selecting statement
    // returns. Waiting for it ensures that the selection is in place before the links are asked
    // for.
    eval(m_browser->control.get(), select + u"; 0"_s);
    m_browser->events.log.clear();

    // An empty list is a valid answer, as in the row without a selection, so the optional is what
    // shows that an answer has come.
    std::optional<QStringList> links;
    QString error;
    m_browser->control->selectionLinks([&links, &error](const QStringList &result, const QString &failure) {
        links = result;
        error = failure;
    });
    QTRY_VERIFY_WITH_TIMEOUT(links.has_value(), LoadTimeout);
    QCOMPARE(error, QString());
    QStringList expectedUrls;
    for (const QString &path : expected)
        expectedUrls << address(path);
    QCOMPARE(*links, expectedUrls);
    QVERIFY(m_browser->events.navigation().isEmpty());
}

// A selection that cannot be searched for links is reported as an error.
void TestRestrictedWebBrowser::selectionLinksErrors_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("error");
    // Text selected inside an input field belongs to the field and is no range over the page's
    // content, so it is expected to give an error rather than an empty list.
    QTest::newRow("text of a form field")
            << u"/sel"_s << u"var i = document.getElementById('i1'); i.focus(); i.select()"_s
            << u"The selection is not text."_s;
    QTest::newRow("frameset") << u"/frameset"_s << u"0"_s << u"The page has no body to search for links."_s;
}

void TestRestrictedWebBrowser::selectionLinksErrors()
{
    QFETCH(QString, page);
    QFETCH(QString, select);
    QFETCH(QString, error);

    load(*m_browser, page);
    eval(m_browser->control.get(), select + u"; 0"_s);
    std::optional<QString> reported;
    // Filled with a dummy entry, so that the check for an empty list passes only if the callback
    // really delivered one along with the error.
    QStringList links{u"not answered"_s};
    m_browser->control->selectionLinks([&](const QStringList &result, const QString &failure) {
        links = result;
        reported = failure;
    });
    QTRY_VERIFY_WITH_TIMEOUT(reported.has_value(), LoadTimeout);
    QCOMPARE(*reported, error);
    QVERIFY(links.isEmpty());
}

// The test class with Q_OBJECT is defined in this source file, not in a header, so the code moc
// generates for it has to be included after the class.
VL_ENGINE_TEST_MAIN(TestRestrictedWebBrowser)
#include "tst_restrictedwebbrowser.moc"
