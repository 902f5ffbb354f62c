// Keys typed while a page has the focus: the page's own keys reach the page,
// the window's commands still fire, and the tree's Delete stays in the tree.

#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "support/enginetestmain.h"
#include "support/testhttpserver.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/webframe.h"
#include "web/webframefix.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Milliseconds. The waits end as soon as their condition holds, so a long limit costs time only
// when a test fails.
constexpr int Timeout = 20000;
}

// The server and m_fix last for the whole class, while init() gives each test a new window showing
// /form, with the caret after "abc" in input a. Tests send keys with key() and read the page back
// with js(); both go through m_browser, so they work only after init() has set it.
class TestKeyboardE2E : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_fix = std::make_unique<TWebFrameFix>();
        m_server = std::make_unique<TestHttpServer>();
        m_server->setPage(QStringLiteral("/form"),
                          "<html><head><title>Form</title></head><body>"
                          "<input id=a value=abc><input id=b></body></html>");
    }
    void cleanupTestCase()
    {
        m_server.reset();
        m_fix.reset();
    }

    void init()
    {
        m_win = new TMainWin;
        m_win->resize(900, 600);
        m_win->show();
        m_win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_win));
        Probe::AddressBar(m_win)->setPlainText(m_server->url(QStringLiteral("/form")).toString());
        m_win->Keeper()->NewInstance(false);
        Probe::PressEnter(m_win);
        // There is no current node until the typed address has made one, so the pointer is waited
        // for before its caption is read.
        QTRY_VERIFY_WITH_TIMEOUT(m_win->CurrentNode(), Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_win->CurrentNode()->Caption(), QStringLiteral("Form"), Timeout);
        m_browser = static_cast<TRestrictedWebBrowser *>(m_win->ActiveWebFrame()->Web1());
        // Focus the first input with the caret at its end.
        m_browser->takeFocus();
        QTRY_VERIFY_WITH_TIMEOUT(m_browser->view()->focusProxy()->hasFocus(), Timeout);
        // The caret at 3 stands after "abc", which the Backspace and Home steps of the tests count
        // on. The closing 1 is merely the script's value.
        js(QStringLiteral("var a = document.getElementById('a'); a.focus(); a.setSelectionRange(3, 3); 1"));
        QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("document.activeElement.id")), QVariant("a"), Timeout);
    }
    void cleanup()
    {
        // The application keeps the modifiers of the last key event: a
        // plain key event lets go of a Ctrl that an earlier test held.
        QTest::keyClick(m_win, Qt::Key_Shift);
        delete m_win;
    }

    void pageKeysReachThePage()
    {
        QSignalSpy deletes(Probe::Action(m_win, u"aDelete"_s), &QAction::triggered);
        const int nodes = m_win->Nodes()->RootCount();
        key(Qt::Key_Backspace);
        // The page handles keys in its own time, so each result is polled. "abc" loses its last
        // letter to Backspace, giving "ab"; Home and Delete then take the "a", leaving "b".
        QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("document.getElementById('a').value")), QVariant("ab"), Timeout);
        key(Qt::Key_Home);
        key(Qt::Key_Delete);
        QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("document.getElementById('a').value")), QVariant("b"), Timeout);
        key(Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("document.activeElement.id")), QVariant("b"), Timeout);
        // Checked only after the page has shown the effect of every key, so Backspace and Delete
        // have both been handled by then.
        QCOMPARE(deletes.count(), 0);
        QCOMPARE(m_win->Nodes()->RootCount(), nodes);
    }

    void windowShortcutsWorkFromThePage()
    {
        QSignalSpy preRead(Probe::Action(m_win, u"aPreReadSelection"_s), &QAction::triggered);
        key(Qt::Key_F11);
        // Not polled: the shortcut has to act before keyClick returns.
        QVERIFY(!m_win->TreeVisible());
        QVERIFY(!m_win->AddressBarVisible());
        key(Qt::Key_F11);
        QVERIFY(m_win->TreeVisible());
        key(Qt::Key_F7);
        QCOMPARE(preRead.count(), 1);
        // Kept only to compare pointers after Ctrl+T. m_browser still belongs to this earlier
        // frame afterwards, so key() would go on typing there.
        TWebFrame *before = m_win->ActiveWebFrame();
        key(Qt::Key_T, Qt::ControlModifier);
        QVERIFY(m_win->WebFrame());
        QVERIFY(m_win->WebFrame() != before);
        QVERIFY(Probe::AddressBar(m_win)->hasFocus());
    }

    void deleteInTheTreeStaysThere()
    {
        QSignalSpy deletes(Probe::Action(m_win, u"aDelete"_s), &QAction::triggered);
        Probe::Action(m_win, u"aFocusTree"_s)->trigger();
        QVERIFY(Probe::Tree(m_win)->hasFocus());
        QTest::keyClick(Probe::Tree(m_win), Qt::Key_Delete);
        QCOMPARE(deletes.count(), 1);
        // The input keeps its whole value, so the key pressed in the tree did not reach the page
        // as well.
        QCOMPARE(js(QStringLiteral("document.getElementById('a').value")), QVariant("abc"));
        // Back in the address bar, Delete edits text again.
        Probe::Action(m_win, u"aFocusUrl"_s)->trigger();
        QTest::keyClick(Probe::AddressBar(m_win), Qt::Key_Delete);
        QCOMPARE(deletes.count(), 1);
        // One Delete empties the whole address, which takes aFocusUrl having selected all of it.
        QVERIFY(Probe::AddressBar(m_win)->toPlainText().isEmpty());
    }

private:
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_browser->view()->focusProxy(), k, modifiers);
    }
    // Runs a script in the page and waits for its result.
    QVariant js(const QString &script)
    {
        QVariant result;
        bool done = false;
        m_browser->page()->runJavaScript(script, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        // The script's answer comes through a callback, and qWaitFor runs the event loop that
        // delivers it. On a timeout the returned text matches no expected value, so the comparison
        // fails.
        if (!QTest::qWaitFor([&] { return done; }, Timeout))
            return QStringLiteral("<no answer>");
        return result;
    }

    std::unique_ptr<TWebFrameFix> m_fix;
    std::unique_ptr<TestHttpServer> m_server;
    QPointer<TMainWin> m_win;
    // Not owned; init() sets it again for each new window.
    TRestrictedWebBrowser *m_browser = nullptr;
};

VL_ENGINE_TEST_MAIN(TestKeyboardE2E)
#include "tst_keyboard_e2e.moc"
