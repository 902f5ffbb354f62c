// Pop-ups on the real engine, against pages served on 127.0.0.1: refused and
// counted, allowed ahead from the status bar, by the whitelist or by a key,
// redirected into the tree with Ctrl and Alt, and satellite windows whose
// pages close and resize them.

#include "base/vldata.h"
#include "base/whitelist.h"
#include "shell/mainwin.h"
#include "support/enginetestmain.h"
#include "support/recordingdisplay.h"
#include "support/testhttpserver.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/reverter.h"
#include "web/webframe.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// The longest each wait may take, in milliseconds. The QTRY macros go on as soon as their
// condition holds, so a generous value costs time only when a test fails.
constexpr int Timeout = 20000;

// The cast is unchecked: it holds only for frames whose Web1() is the real engine control, so a
// frame built on another control must not be passed here.
TRestrictedWebBrowser *engineOf(TWebFrame *frame)
{
    return static_cast<TRestrictedWebBrowser *>(frame->Web1());
}

// Runs a script in the page and waits for its result.
QVariant eval(TWebFrame *frame, const QString &script)
{
    // The callback shares ownership of the result, so an answer that comes after the wait has
    // given up still writes to live memory. The optional tells "no answer yet" from an answer that
    // is itself an invalid QVariant, as a script without a value gives.
    auto result = std::make_shared<std::optional<QVariant>>();
    engineOf(frame)->page()->runJavaScript(script,
                                           [result](const QVariant &value) { *result = value; });
    // On failure the QTRY macro does a bare return, which would not compile in a function that
    // returns a value. Inside the lambda it ends only the lambda: the failure is recorded and eval
    // goes on.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), Timeout); }();
    // After a timeout the caller gets an invalid QVariant, which click() sees as an empty list.
    return result->value_or(QVariant());
}

// Both links lead to the same page and differ only in the target attribute, so a different outcome
// in clicks() comes from the kind of link. The ids are what click() looks up.
const QByteArray Links = "<p style='font-size:30px'><a id=plain href='/target'>plain link</a><br>"
                         "<a id=blank href='/target' target=_blank>new window link</a></p>";
} // namespace

// The server, the whitelist and the two program-wide hooks are set once for the run, while each
// test gets its own main window. Tests compare WindowCount() with absolute numbers, so every
// window must be gone before the next test starts; cleanup() waits for that.
class TestPopupsE2E : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TWebFrame::SatelliteFactory = &TMainWin::OpenSatellite;
        // The source reads m_mods at each call, so a test holds or releases keys for the program
        // just by assigning the member. It captures this and must be taken out before the test
        // object goes, which cleanupTestCase() does.
        SetModifierSource([this] { return m_mods; });
        m_server = std::make_unique<TestHttpServer>();
        m_server->setPage(u"/page"_s,
                          "<html><head><title>Page</title></head><body>" + Links
                                  + "</body></html>");
        // The script runs while the page is being parsed, so the pop-up is asked for without any
        // click.
        m_server->setPage(u"/onload"_s,
                          "<html><head><title>OnLoad</title></head><body>" + Links
                                  + "<script>window.open('/popup')</script></body></html>");
        // The title changes only after the loop, so seeing "Looped" means all 1000 calls have
        // returned.
        m_server->setPage(u"/loop"_s,
                          "<html><head><title>Loop</title></head><body>" + Links
                                  + "<script>for (var i = 0; i < 1000; ++i) window.open('/popup');"
                                    "document.title = 'Looped'</script></body></html>");
        m_server->setPage(u"/white/page"_s,
                          "<html><head><title>White</title></head><body>white</body></html>");
        m_server->setPage(u"/popup"_s,
                          "<html><head><title>Popup</title></head><body>popup</body></html>");
        m_server->setPage(u"/target"_s,
                          "<html><head><title>Target</title></head><body>target</body></html>");
        m_server->setPage(u"/scripted"_s,
                          "<html><head><title>Scripted</title></head><body>s</body></html>");
        m_server->setPage(u"/typed"_s,
                          "<html><head><title>Typed</title></head><body>t</body></html>");

        QVERIFY(m_whitelistDir.isValid());
        QFile file(m_whitelistDir.filePath(u"whitelist.txt"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The entry is in upper case and ends at the directory, while the page is served as
        // /white/page. The whitelist test therefore passes only if matching ignores case and
        // accepts an address that continues past the entry. The address comes from the running
        // server, so the file has to be written at run time.
        file.write(address(u"/WHITE/"_s).toLatin1() + "\n");
        // Closing flushes the entry to disk before LoadWhitelist() reads the directory.
        file.close();
        LoadWhitelist(m_whitelistDir.path());
    }
    void cleanupTestCase()
    {
        SetModifierSource({});
        TWebFrame::SatelliteFactory = nullptr;
    }
    void init()
    {
        m_mods = {};
        // The server lives through all tests and its request list keeps growing. This mark lets
        // requested() look only at what the current test caused.
        m_requestsBefore = m_server->requests().size();
        m_win = new TMainWin;
        m_win->resize(900, 600);
        m_win->Keeper()->NewInstance(false);
        m_win->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_win));
    }
    void cleanup()
    {
        m_mods = {};
        // The windows are collected before any is deleted, and through QPointer: one that goes
        // along with another turns null, and deleting null does nothing.
        QList<QPointer<TMainWin>> windows{ m_win };
        for (TMainWin *satellite : satellites())
            windows << satellite;
        for (const QPointer<TMainWin> &window : windows)
            delete window.data();
        // What the windows leave behind may end later through the event loop, so both counts are
        // waited for and not just compared once.
        QTRY_COMPARE_WITH_TIMEOUT(WindowCount(), 0, Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(TfrmReverter::LiveCount(), 0, Timeout);
    }

    // A page that opens a pop-up while it loads: refused and counted, and
    // the page's next navigation by itself is cancelled, while what the user
    // asks for next goes through at the first try.
    void popUpOnLoad_data()
    {
        // The four rows cross two choices: whether the page tries to navigate by itself first, and
        // how the user then navigates.
        QTest::addColumn<bool>("scriptFirst");
        QTest::addColumn<QString>("user"); // click, typed
        QTest::newRow("link click") << false << u"click"_s;
        QTest::newRow("typed address") << false << u"typed"_s;
        QTest::newRow("script cancelled, then a link click") << true << u"click"_s;
        QTest::newRow("script cancelled, then a typed address") << true << u"typed"_s;
    }
    void popUpOnLoad()
    {
        QFETCH(bool, scriptFirst);
        QFETCH(QString, user);
        TWebTreeNode *node = open(u"/onload"_s, u"OnLoad"_s);
        TWebFrame *frame = node->WebFrame();
        QTRY_COMPARE_WITH_TIMEOUT(Probe::InfoText(m_win), u"PopUp 1"_s, Timeout);
        QCOMPARE(frame->PopUpCount, 1);
        QVERIFY(frame->RefusedNewWindow);
        QVERIFY(satellites().isEmpty());
        QCOMPARE(WindowCount(), 1);

        // The page's own navigation uses up the RefusedNewWindow mark. In the rows that skip this
        // step the mark is still set when the user acts, so those rows show that it does not stop
        // the user.
        if (scriptFirst) {
            engineOf(frame)->page()->runJavaScript(u"location.href = '/scripted'"_s);
            // A cancelled navigation loads nothing that could be waited for, so the clearing of
            // the mark serves as the sign that it was handled. Only then do the checks that
            // nothing moved mean anything.
            QTRY_VERIFY_WITH_TIMEOUT(!frame->RefusedNewWindow, Timeout);
            QCOMPARE(frame->Location(), address(u"/onload"_s));
            QCOMPARE(node->ChildCount(), 0);
            QCOMPARE(m_win->CurrentNode(), node);
        }

        if (user == QLatin1String("click")) {
            click(frame, u"plain"_s);
            QTRY_COMPARE_WITH_TIMEOUT(node->ChildCount(), 1, Timeout);
            QCOMPARE(node->ChildNode(0)->URL(), address(u"/target"_s));
            QTRY_COMPARE_WITH_TIMEOUT(m_win->windowTitle(), u"Target"_s, Timeout);
        } else {
            open(u"/typed"_s, u"Typed"_s);
        }
        QCOMPARE(m_win->ActiveWebFrame(), frame);
        // Refusing or cancelling comes before any fetch: neither address may have reached the
        // server.
        QVERIFY(!requested(u"/popup"_s));
        QVERIFY(!requested(u"/scripted"_s));
    }

    // Two double clicks on the status bar allow the page's next two pop-ups,
    // each in a satellite window; the third is refused.
    void allowNextFromTheStatusBar()
    {
        TWebTreeNode *node = open(u"/page"_s, u"Page"_s);
        TWebFrame *frame = node->WebFrame();
        // Each double click adds one to the allowance, and the status bar shows the new total at
        // once.
        for (const QString &shown : { u"AllowNext 1"_s, u"AllowNext 2"_s }) {
            QTest::mouseDClick(Probe::Child<QStatusBar>(m_win, u"StatusBar1"_s), Qt::LeftButton, {},
                               QPoint(Probe::Child<QStatusBar>(m_win, u"StatusBar1"_s)->width() / 2, 5));
            QCOMPARE(Probe::InfoText(m_win), shown);
        }
        for (int i = 1; i <= 2; ++i) {
            engineOf(frame)->page()->runJavaScript(u"window.open('/popup')"_s);
            QTRY_COMPARE_WITH_TIMEOUT(satellites().size(), i, Timeout);
            // Each opened pop-up takes one from the allowance: 2 - 1 leaves 1 after the first, 2 -
            // 2 leaves 0 after the second. The next request finds 0 and is refused.
            QCOMPARE(Probe::InfoText(m_win), u"AllowNext %1"_s.arg(2 - i));
        }
        for (TMainWin *satellite : satellites())
            QTRY_COMPARE_WITH_TIMEOUT(satellite->windowTitle(), u"Popup"_s, Timeout);
        engineOf(frame)->page()->runJavaScript(u"window.open('/popup')"_s);
        QTRY_COMPARE_WITH_TIMEOUT(Probe::InfoText(m_win), u"PopUp 1"_s, Timeout);
        QCOMPARE(satellites().size(), 2);
        // The main window and two satellites; the refused pop-up added none.
        QCOMPARE(WindowCount(), 3);
    }

    // Clicks with keys held on the two kinds of link.
    void clicks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<Qt::KeyboardModifiers>("keys");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QString>("outcome"); // pre-read, navigate, satellite
        const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Ctrl-click, plain link")
                << u"plain"_s << ctrl << Qt::LeftButton << u"pre-read"_s;
        QTest::newRow("Ctrl-click, new window link")
                << u"blank"_s << ctrl << Qt::LeftButton << u"pre-read"_s;
        QTest::newRow("middle click, plain link")
                << u"plain"_s << Qt::KeyboardModifiers() << Qt::MiddleButton << u"pre-read"_s;
        QTest::newRow("Alt-click, new window link")
                << u"blank"_s << Qt::KeyboardModifiers(Qt::AltModifier) << Qt::LeftButton
                << u"navigate"_s;
        QTest::newRow("Shift-click, new window link")
                << u"blank"_s << Qt::KeyboardModifiers(Qt::ShiftModifier) << Qt::LeftButton
                << u"satellite"_s;
    }
    void clicks()
    {
        QFETCH(QString, link);
        QFETCH(Qt::KeyboardModifiers, keys);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QString, outcome);
        TWebTreeNode *node = open(u"/page"_s, u"Page"_s);
        TWebFrame *frame = node->WebFrame();
        const QString target = address(u"/target"_s);

        // The keys go in twice: through m_mods for the program, which asks the modifier source,
        // and in the mouse event for the engine. They stay set until the outcome is seen, because
        // the engine handles the click after click() has returned.
        m_mods = keys;
        click(frame, link, button, keys);
        if (outcome == QLatin1String("pre-read")) {
            QTRY_COMPARE_WITH_TIMEOUT(node->ChildCount(), 1, Timeout);
            TWebTreeNode *child = node->ChildNode(0);
            QCOMPARE(child->URL(), target);
            QVERIFY(child->Unread());
            // Once no redirector is left, nothing can still change the tree, so the checks below
            // see the final state.
            QTRY_COMPARE_WITH_TIMEOUT(TfrmReverter::LiveCount(), 0, Timeout);
            // The page stays as it was and nothing else opened.
            QCOMPARE(m_win->CurrentNode(), node);
            QCOMPARE(frame->Location(), address(u"/page"_s));
            // The unread child holds only the address; the page itself is not fetched.
            QVERIFY(!requested(u"/target"_s));
        } else if (outcome == QLatin1String("navigate")) {
            QTRY_COMPARE_WITH_TIMEOUT(node->ChildCount(), 1, Timeout);
            TWebTreeNode *child = node->ChildNode(0);
            QCOMPARE(child->URL(), target);
            QCOMPARE(m_win->CurrentNode(), child);
            QCOMPARE(child->WebFrame(), frame);
            QTRY_COMPARE_WITH_TIMEOUT(child->Caption(), u"Target"_s, Timeout);
            QVERIFY(!child->Unread());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(satellites().size(), 1, Timeout);
            TMainWin *satellite = satellites().first();
            QTRY_COMPARE_WITH_TIMEOUT(satellite->windowTitle(), u"Target"_s, Timeout);
            QVERIFY(!satellite->TreeVisible());
            QCOMPARE(satellite->Nodes()->RootCount(), 1);
            QCOMPARE(node->ChildCount(), 0);
        }
        m_mods = {};
        // Whatever the outcome, a click with these keys or buttons must not count as a refused
        // pop-up or leave the mark that cancels the next navigation.
        QCOMPARE(frame->PopUpCount, 0);
        QVERIFY(!frame->RefusedNewWindow);
        QCOMPARE(satellites().size(), outcome == QLatin1String("satellite") ? 1 : 0);
    }

    // A satellite's page closes its window, or resizes it so that the page
    // gets the size it asked for.
    void satelliteWindowRequests()
    {
        TWebFrame *frame = open(u"/page"_s, u"Page"_s)->WebFrame();
        // Two double clicks give the allowance for the two pop-ups opened below; without them both
        // would be refused.
        QTest::mouseDClick(Probe::Child<QStatusBar>(m_win, u"StatusBar1"_s), Qt::LeftButton);
        QTest::mouseDClick(Probe::Child<QStatusBar>(m_win, u"StatusBar1"_s), Qt::LeftButton);
        for (int i = 1; i <= 2; ++i) {
            engineOf(frame)->page()->runJavaScript(u"window.open('/popup')"_s);
            QTRY_COMPARE_WITH_TIMEOUT(satellites().size(), i, Timeout);
        }
        // satellites() promises no opening order, but both windows show the same page, so either
        // can play either part. The QPointer shows later whether the window was really deleted.
        QPointer<TMainWin> closing = satellites().at(0);
        QPointer<TMainWin> resized = satellites().at(1);
        for (TMainWin *satellite : { closing.data(), resized.data() }) {
            QTRY_COMPARE_WITH_TIMEOUT(satellite->windowTitle(), u"Popup"_s, Timeout);
            QVERIFY(QTest::qWaitForWindowExposed(satellite));
        }

        const QPoint position = resized->pos();
        eval(resized->ActiveWebFrame(), u"window.resizeTo(520, 410); 1"_s);
        // The size is compared with the frame geometry, which includes the window's borders and
        // title bar, because resizeTo() sets the outer size.
        QTRY_COMPARE_WITH_TIMEOUT(resized->frameGeometry().size(), QSize(520, 410), Timeout);
        QCOMPARE(resized->pos(), position);

        // No result is waited for, as eval() would do: the page that should answer is closing.
        engineOf(closing->ActiveWebFrame())->page()->runJavaScript(u"window.close()"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!closing, Timeout);
        QCOMPARE(WindowCount(), 2);
        QVERIFY(resized);
        QVERIFY(m_win);
        // The program goes on.
        open(u"/typed"_s, u"Typed"_s);
    }

    // No allowance is given and no key is held, so only the whitelist entry can let this pop-up
    // through.
    void whitelistedPageOpensSatellite()
    {
        TWebFrame *frame = open(u"/white/page"_s, u"White"_s)->WebFrame();
        engineOf(frame)->page()->runJavaScript(u"window.open('/popup')"_s);
        QTRY_COMPARE_WITH_TIMEOUT(satellites().size(), 1, Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(satellites().first()->windowTitle(), u"Popup"_s, Timeout);
        QCOMPARE(frame->PopUpCount, 0);
        QVERIFY(Probe::InfoText(m_win).isEmpty());
    }

    void thousandPopUps()
    {
        // The engine makes and drops a page for every request before it asks
        // the program: about 25 ms each, measured here.
        Probe::AddressBar(m_win)->setPlainText(address(u"/loop"_s));
        // Entered by hand and not through open(), whose wait for the title is too short for this
        // page.
        Probe::PressEnter(m_win);
        // At about 25 ms a request, 1000 requests take some 25 s, more than one Timeout of 20 s;
        // six of them allow 120 s.
        QTRY_COMPARE_WITH_TIMEOUT(m_win->windowTitle(), u"Looped"_s, 6 * Timeout);
        TWebFrame *frame = m_win->ActiveWebFrame();
        QCOMPARE(Probe::InfoText(m_win), u"PopUp 1000"_s);
        QCOMPARE(frame->PopUpCount, 1000);
        QVERIFY(satellites().isEmpty());
        QVERIFY(!requested(u"/popup"_s));
        // The window still answers the user. (The page's own renderer stays
        // busy for a while after the loop, tearing the refused windows down:
        // the user opens the next address in a new instance.)
        QTest::mouseDClick(Probe::Child<QStatusBar>(m_win, u"StatusBar1"_s), Qt::LeftButton, {}, QPoint(5, 5));
        // The refusals leave the allowance alone: one double click takes it from 0 to 1.
        QCOMPARE(frame->AllowNext, 1);
        Probe::AddressBar(m_win)->setPlainText(address(u"/typed"_s));
        Probe::PressEnter(m_win, true);
        QTRY_COMPARE_WITH_TIMEOUT(m_win->windowTitle(), u"Typed"_s, Timeout);
        QVERIFY(m_win->ActiveWebFrame() != frame);
    }

    // The instance that asked is released (its node deleted, its window
    // closed) before its redirector captures: nothing happens.
    void sourceGoneBeforeCapture()
    {
        // Releases the frame from inside its own report that the allowance is used up. That is the
        // moment after the pop-up was let through and before its redirector has captured an
        // address.
        struct ReleasingDisplay : RecordingDisplay
        {
            TWebFrame *frame = nullptr;
            void DisplayInfo(const QString &text) override
            {
                // Recorded before the release, so the report is in the list that the test checks
                // at the end.
                RecordingDisplay::DisplayInfo(text);
                if (text == QLatin1String("AllowNext 0"))
                    frame->Release();
            }
        } display;
        // The frame has no parent and stands outside m_win, so Release() is what ends it. The
        // QPointer turns null when it is deleted.
        QPointer<TWebFrame> frame = new TWebFrame(nullptr);
        display.frame = frame;
        frame->SetWebDisplay(&display);
        frame->resize(400, 300);
        frame->show();
        frame->Navigate(address(u"/page"_s), false);
        QTRY_COMPARE_WITH_TIMEOUT(frame->Title(), u"Page"_s, Timeout);
        frame->SetAllowNext(1);
        // Drops what loading and SetAllowNext() reported, so the filters below see only what the
        // pop-up caused.
        display.calls.clear();
        // With Ctrl held a captured pop-up would become a pre-read, so the absence of a PreRead
        // call shows that the capture never took effect.
        m_mods = Qt::ControlModifier;
        engineOf(frame)->page()->runJavaScript(u"window.open('/target')"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!frame, Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(TfrmReverter::LiveCount(), 0, Timeout);
        // Reported: the allowance used up; never a pre-read.
        QCOMPARE(display.calls.filter(u"Info:"_s), QStringList(u"Info:AllowNext 0"_s));
        QCOMPARE(display.calls.filter(u"PreRead:"_s), QStringList());
        QVERIFY(!requested(u"/target"_s));
    }

private:
    QString address(const QString &path) const { return m_server->url(path).toString(); }
    // Whether the page was asked of the server since this test began.
    bool requested(const QString &path) const
    {
        // With 7 requests logged before the test, mid(7) leaves just the later ones. The path must
        // match a logged entry exactly.
        return m_server->requests().mid(m_requestsBefore).contains(path);
    }

    // Finds the satellites as the top-level TMainWin widgets other than m_win, so it also sees
    // windows that are not shown.
    QList<TMainWin *> satellites() const
    {
        QList<TMainWin *> out;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<TMainWin *>(widget);
            if (window && window != m_win)
                out << window;
        }
        return out;
    }

    // Types the address into the address bar and waits for its page.
    TWebTreeNode *open(const QString &path, const QString &title)
    {
        Probe::AddressBar(m_win)->setPlainText(address(path));
        Probe::PressEnter(m_win);
        // As in eval(), the lambda lets the macros be used in a function with a return value.
        // After a timeout the function still returns the current node, which may be null or the
        // earlier one. The address is checked before the title, so the node is known to be the new
        // one.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(
                    m_win->CurrentNode() && m_win->CurrentNode()->URL() == address(path), Timeout);
            QTRY_COMPARE_WITH_TIMEOUT(m_win->windowTitle(), title, Timeout);
        }();
        return m_win->CurrentNode();
    }

    // Asks the page for the middle of the element and clicks there with real mouse events. Page
    // coordinates are used as widget coordinates, which holds while the page is not zoomed.
    void click(TWebFrame *frame, const QString &id, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers keys = {})
    {
        const QVariantList rect =
                eval(frame,
                     u"(function () { var r = "
                     u"document.getElementById('%1').getBoundingClientRect();"
                     " return [r.left + r.width / 2, r.top + r.height / 2]; })()"_s.arg(id))
                        .toList();
        // The list is empty if the script timed out or no element has the id; stopping here keeps
        // at() within range. It ends only this function, and the calling test goes on.
        QCOMPARE(rect.size(), 2);
        const QPoint point(rect.at(0).toInt(), rect.at(1).toInt());
        // The engine takes mouse input in the view's focus proxy, not in the view itself.
        QWidget *target = engineOf(frame)->view()->focusProxy();
        QVERIFY(target);
        QTest::mouseMove(target, point);
        QTest::mouseClick(target, button, keys, point);
    }

    Qt::KeyboardModifiers m_mods;
    std::unique_ptr<TestHttpServer> m_server;
    qsizetype m_requestsBefore = 0;
    QTemporaryDir m_whitelistDir;
    // Turns null by itself when the window is deleted, so cleanup() cannot delete it twice.
    QPointer<TMainWin> m_win;
};

VL_ENGINE_TEST_MAIN(TestPopupsE2E)
#include "tst_popups_e2e.moc"
