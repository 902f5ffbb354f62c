// The habits users bring from other browsers, on the real engine against
// pages served on 127.0.0.1: back and forward through the tree, the address
// bar's keys and web search, stop, save, print, log-in and a page element's
// full screen.

#include "shell/addressinput.h"
#include "shell/commandline.h"
#include "shell/mainwin.h"
#include "support/dialoganswers.h"
#include "support/enginetestmain.h"
#include "support/testhttpserver.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/logindialog.h"
#include "web/webframe.h"
#include "web/webframefix.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr int Timeout = 20000;

TRestrictedWebBrowser *controlOf(TWebFrame *frame) { return static_cast<TRestrictedWebBrowser *>(frame->Web1()); }

QByteArray page(const QByteArray &title, const QByteArray &body = {})
{
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}
} // namespace

class TestHabitsE2E : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_fix = std::make_unique<TWebFrameFix>();
        // The program ends when its last window goes, and an ended program
        // runs no dialog: this window outlives the tests' windows.
        m_keeper = new TMainWin;
    }
    void cleanupTestCase()
    {
        delete m_keeper;
        m_fix.reset();
    }

    void init()
    {
        m_server = new TestHttpServer(this);
        const QByteArray links = "<a id=b href='/b'>b</a> <a id=c href='/c'>c</a>";
        m_server->setPage(u"/a"_s, page("Page A", links));
        m_server->setPage(u"/b"_s, page("Page B"));
        m_server->setPage(u"/c"_s, page("Page C"));
        m_win = new TMainWin;
        m_win->resize(900, 600);
        m_win->show();
        m_win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_win));
        m_win->CreateInitialInstance();
    }
    void cleanup()
    {
        if (m_win)
            QTest::keyClick(m_win, Qt::Key_Shift);
        delete m_win;
        delete m_server;
        OpenDialogsAsTheProgramDoes();
        TMainWin::SearchTemplate = QString::fromUtf16(DefaultSearchTemplate);
    }

    // Back is the parent node, forward the child shown last, by key, by the
    // mouse's buttons and by the page menu, whose Back and Forward are
    // enabled exactly when they act. Steps: "link:/x" follows a link of the
    // current page, "back" and "forward" step.
    void backAndForward_data()
    {
        QTest::addColumn<QString>("via");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shown");
        const QList<QPair<const char *, QPair<QStringList, QString>>> cases = {
            {"root: back does nothing", {{u"back"_s}, u"/a"_s}},
            {"root: forward does nothing", {{u"forward"_s}, u"/a"_s}},
            {"child: back shows the parent", {{u"link:/b"_s, u"back"_s}, u"/a"_s}},
            {"forward after back: the same child", {{u"link:/b"_s, u"back"_s, u"forward"_s}, u"/b"_s}},
            {"two children: forward to the one shown last",
             {{u"link:/b"_s, u"back"_s, u"link:/c"_s, u"back"_s, u"forward"_s}, u"/c"_s}},
        };
        for (const char *via : {"key", "mouse", "menu"}) {
            for (const auto &[name, c] : cases)
                QTest::addRow("%s, %s", via, name) << QString::fromLatin1(via) << c.first << c.second;
        }
    }
    void backAndForward()
    {
        QFETCH(QString, via);
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        QVERIFY(openTyped(u"/a"_s));
        for (const QString &step : std::as_const(steps)) {
            if (step.startsWith(u"link:")) {
                const QString path = step.mid(5);
                runScript(u"document.getElementById('%1').click()"_s.arg(path.mid(1)));
                QTRY_VERIFY_WITH_TIMEOUT(m_win->CurrentNode() && m_win->CurrentNode()->URL() == url(path), Timeout);
                QTRY_COMPARE_WITH_TIMEOUT(m_win->ActiveWebFrame()->Web1()->isLoading(), false, Timeout);
                continue;
            }
            const int direction = step == u"back" ? -1 : 1;
            TWebTreeNode *from = m_win->CurrentNode();
            TWebTreeNode *expected = m_win->StepTarget(direction);
            focusPage();
            if (via == u"key") {
                QTest::keyClick(proxy(), direction < 0 ? Qt::Key_Left : Qt::Key_Right, Qt::AltModifier);
            } else if (via == u"mouse") {
                QTest::mouseClick(proxy(), direction < 0 ? Qt::BackButton : Qt::ForwardButton, {},
                                  QPoint(200, 200));
            } else {
                QMenu *menu = openPageMenu();
                QVERIFY(menu);
                QWebEnginePage *p = controlOf(m_win->ActiveWebFrame())->page();
                QAction *back = p->action(QWebEnginePage::Back);
                QAction *forward = p->action(QWebEnginePage::Forward);
                QVERIFY(menu->actions().contains(back));
                QVERIFY(menu->actions().contains(forward));
                QCOMPARE(back->isEnabled(), m_win->StepTarget(-1) != nullptr);
                QCOMPARE(forward->isEnabled(), m_win->StepTarget(1) != nullptr);
                QAction *action = direction < 0 ? back : forward;
                if (action->isEnabled())
                    action->trigger();
                menu->close();
            }
            if (expected)
                QTRY_COMPARE_WITH_TIMEOUT(m_win->CurrentNode(), expected, Timeout);
            else
                QCOMPARE(m_win->CurrentNode(), from);
            QTRY_COMPARE_WITH_TIMEOUT(m_win->ActiveWebFrame()->Web1()->isLoading(), false, Timeout);
        }
        QCOMPARE(m_win->CurrentNode()->URL(), url(shown));
        QTRY_COMPARE_WITH_TIMEOUT(m_win->windowTitle(), controlOf(m_win->ActiveWebFrame())->page()->title(), Timeout);
    }

    // Ctrl+L and Alt+D, typed while the page has the focus, put the focus
    // in the address bar with its whole text selected.
    void focusAddressBar_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifier");
        QTest::newRow("Ctrl+L") << int(Qt::Key_L) << int(Qt::ControlModifier);
        QTest::newRow("Alt+D") << int(Qt::Key_D) << int(Qt::AltModifier);
    }
    void focusAddressBar()
    {
        QFETCH(int, key);
        QFETCH(int, modifier);
        QVERIFY(openTyped(u"/a"_s));
        focusPage();
        QTest::keyClick(proxy(), Qt::Key(key), Qt::KeyboardModifiers(modifier));
        QVERIFY(Probe::AddressBar(m_win)->hasFocus());
        QCOMPARE(Probe::AddressBar(m_win)->textCursor().selectedText(), url(u"/a"_s));
    }

    // Esc stops a page that never finishes loading: the engine closes the
    // connection, and the node keeps what has arrived.
    void escapeStopsLoading()
    {
        const QByteArray slow = page("Slow page", "first part") + QByteArray(20000, ' ');
        m_server->setPage(u"/slow"_s, slow);
        m_server->holdAfter(u"/slow"_s, slow.indexOf("</body>"));
        QSignalSpy closed(m_server, &TestHttpServer::heldClosed);
        Probe::AddressBar(m_win)->setPlainText(url(u"/slow"_s));
        Probe::PressEnter(m_win);
        QTRY_VERIFY_WITH_TIMEOUT(m_win->CurrentNode(), Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_win->CurrentNode()->Caption(), u"Slow page"_s, Timeout);
        QVERIFY(m_win->ActiveWebFrame()->Web1()->isLoading());
        focusPage();
        QTest::keyClick(proxy(), Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!m_win->ActiveWebFrame()->Web1()->isLoading(), Timeout);
        QCOMPARE(m_win->CurrentNode()->Caption(), u"Slow page"_s);
        QCOMPARE(m_win->CurrentNode()->URL(), url(u"/slow"_s));
        QCOMPARE(runScript(u"document.body.textContent.trim()"_s), QVariant(u"first part"_s));
    }

    // Ctrl+S saves the page as one file that the engine opens again, with the
    // page's title; the status bar follows the save.
    void saveAsWebArchive()
    {
        QVERIFY(openTyped(u"/a"_s));
        QTemporaryDir dir;
        const QString path = dir.filePath(u"saved.mhtml"_s);
        AnswerDialogs([path](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->selectNameFilter(files->nameFilters().constFirst());
            files->selectFile(path);
            return int(QDialog::Accepted);
        });
        focusPage();
        QTest::keyClick(proxy(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(Probe::Child<QLabel>(m_win, u"StatusDownload"_s)->text().contains(u"saved.mhtml"_s), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 0, Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!Probe::Child<QLabel>(m_win, u"StatusDownload"_s)->text().startsWith(u"Downloading"_s), Timeout);

        QWebEnginePage reopened;
        QSignalSpy loaded(&reopened, &QWebEnginePage::loadFinished);
        reopened.load(QUrl::fromLocalFile(path));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Timeout);
        QCOMPARE(reopened.title(), u"Page A"_s);
    }

    // Ctrl+P prints through the print dialog; printing to a file writes a
    // whole PDF, also when the window is closed while the page prints.
    void printToPdf_data()
    {
        QTest::addColumn<bool>("closeWindow");
        QTest::newRow("window stays") << false;
        QTest::newRow("window closed at once") << true;
    }
    void printToPdf()
    {
        QFETCH(bool, closeWindow);
        QVERIFY(openTyped(u"/a"_s));
        QTemporaryDir dir;
        const QString path = dir.filePath(u"printed.pdf"_s);
        bool asked = false;
        AnswerDialogs([&](QDialog *dialog) {
            auto *print = qobject_cast<QPrintDialog *>(dialog);
            if (!print)
                return int(QDialog::Rejected);
            asked = true;
            print->printer()->setOutputFileName(path);
            return int(QDialog::Accepted);
        });
        focusPage();
        QTest::keyClick(proxy(), Qt::Key_P, Qt::ControlModifier);
        QVERIFY(asked);
        if (closeWindow)
            m_win->close();
        // A whole PDF: its head, and its end once the engine has finished.
        const auto pdf = [&path] {
            QFile file(path);
            const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return data.startsWith("%PDF-") && data.trimmed().endsWith("%%EOF");
        };
        QTRY_VERIFY_WITH_TIMEOUT(pdf(), Timeout);
    }

    // A page behind HTTP basic authentication: the log-in dialog names the
    // site and the realm; OK with the right credentials opens the page,
    // Cancel shows the server's denial. Silent mode does not hide the dialog.
    void basicAuthentication_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("OK") << true << u"Secret"_s << u"welcome"_s;
        QTest::newRow("Cancel") << false << u"Denied"_s << u"Denied by the test server"_s;
    }
    void basicAuthentication()
    {
        QFETCH(bool, answer);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QVERIFY(TWebFrame::BrowserSilent);
        m_server->setPage(u"/secret"_s, page("Secret", "welcome"));
        m_server->setBasicAuth(u"/secret"_s, "Test realm", "ann", "pass word");
        QString shownText;
        QTimer answerer;
        connect(&answerer, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<TLoginDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answerer.stop();
            shownText = dialog->lblSite->text();
            dialog->edtUser->setText(u"ann"_s);
            dialog->edtPassword->setText(u"pass word"_s);
            if (answer)
                dialog->accept();
            else
                dialog->reject();
        });
        answerer.start(20);
        Probe::AddressBar(m_win)->setPlainText(url(u"/secret"_s));
        Probe::PressEnter(m_win);
        QTRY_VERIFY_WITH_TIMEOUT(m_win->CurrentNode(), Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_win->CurrentNode()->Caption(), caption, Timeout);
        // The scheme and the port with the host.
        const QUrl secret = m_server->url(u"/secret"_s);
        QVERIFY2(shownText.contains(u"http://127.0.0.1:%1"_s.arg(secret.port())), qPrintable(shownText));
        QVERIFY(shownText.contains(u"Test realm"_s));
        QCOMPARE(runScript(u"document.body.textContent"_s), QVariant(text));
    }

    // A page's element asks for the full screen (a click on its button): the
    // page fills the screen without tree, address bar and status bar; Esc
    // gives the window back exactly as it was.
    void fullScreenAndEscape()
    {
        m_server->setPage(u"/video"_s,
                          page("Video", "<button id=full style='position:fixed;left:0;top:0;width:100%;height:100%'"
                                        " onclick='document.documentElement.requestFullscreen()'>full</button>"));
        QVERIFY(openTyped(u"/video"_s));
        m_win->SetStatusBarVisible(false);
        const QList<int> sizes = Probe::Child<QSplitter>(m_win, u"Splitter1"_s)->sizes();
        const Qt::WindowStates state = m_win->windowState();
        focusPage();
        QTest::mouseClick(proxy(), Qt::LeftButton, {}, QPoint(100, 100));
        QTRY_VERIFY_WITH_TIMEOUT(m_win->InPageFullScreen(), Timeout);
        QVERIFY(m_win->windowState().testFlag(Qt::WindowFullScreen));
        QVERIFY(Probe::Child<QWidget>(m_win, u"panLeft"_s)->isHidden());
        QVERIFY(Probe::Child<QWidget>(m_win, u"panAddress"_s)->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(runScript(u"document.fullscreenElement !== null"_s), QVariant(true), Timeout);

        QTest::keyClick(proxy(), Qt::Key_Escape);
        QVERIFY(!m_win->InPageFullScreen());
        QCOMPARE(m_win->windowState(), state);
        QVERIFY(!Probe::Child<QWidget>(m_win, u"panLeft"_s)->isHidden());
        QVERIFY(!Probe::Child<QWidget>(m_win, u"panAddress"_s)->isHidden());
        QVERIFY(Probe::Child<QStatusBar>(m_win, u"StatusBar1"_s)->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(Probe::Child<QSplitter>(m_win, u"Splitter1"_s)->sizes(), sizes, Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(runScript(u"document.fullscreenElement === null"_s), QVariant(true), Timeout);
    }

    // Words typed into the address bar open the search that "/search:"
    // chose, with the words in its query, as a new root node.
    void wordsSearch()
    {
        m_server->setPage(u"/find"_s, page("Found"));
        const QString searchTemplate = url(u"/find"_s) + u"?q=%s"_s;
        ApplyCommandLine(*m_win, {u"/search:"_s + searchTemplate});
        QCOMPARE(TMainWin::SearchTemplate, searchTemplate);
        QVERIFY(openTyped(u"/a"_s));
        Probe::AddressBar(m_win)->setPlainText(u"hello world 2+2"_s);
        Probe::PressEnter(m_win);
        QTRY_COMPARE_WITH_TIMEOUT(m_win->Nodes()->RootCount(), 2, Timeout);
        TWebTreeNode *node = m_win->Nodes()->Root(1);
        QCOMPARE(m_win->CurrentNode(), node);
        QTRY_COMPARE_WITH_TIMEOUT(node->Caption(), u"Found"_s, Timeout);
        QCOMPARE(QUrl(node->URL()), QUrl(url(u"/find"_s) + u"?q=hello%20world%202%2B2"_s));
        QVERIFY(m_server->requests().contains(u"/find?q=hello%20world%202%2B2"_s));
    }

private:
    QString url(const QString &path) const { return m_server->url(path).toString(); }

    // Types the address of path into the address bar and presses Enter;
    // returns the new root node once its page is loaded.
    TWebTreeNode *openTyped(const QString &path)
    {
        const int roots = m_win->Nodes()->RootCount();
        Probe::AddressBar(m_win)->setPlainText(url(path));
        Probe::PressEnter(m_win);
        if (!QTest::qWaitFor([&] { return m_win->Nodes()->RootCount() == roots + 1; }, Timeout))
            return nullptr;
        TWebTreeNode *node = m_win->Nodes()->Root(roots);
        if (!QTest::qWaitFor([&] { return m_win->CurrentNode() == node && !node->WebFrame()->Web1()->isLoading()
                                           && node->WebFrame()->Web1()->hasDocument(); },
                             Timeout))
            return nullptr;
        return node;
    }

    QWidget *proxy() const { return controlOf(m_win->ActiveWebFrame())->view()->focusProxy(); }

    void focusPage()
    {
        m_win->ActiveWebFrame()->Web1()->takeFocus();
        QTRY_VERIFY_WITH_TIMEOUT(proxy()->hasFocus(), Timeout);
    }

    // Right-clicks the page and returns the page menu once it is open. A
    // page that has just been shown may not take input yet: click again.
    QMenu *openPageMenu()
    {
        QWebEngineView *view = controlOf(m_win->ActiveWebFrame())->view();
        QMenu *menu = nullptr;
        for (int attempt = 0; attempt < 10 && !menu; ++attempt) {
            QTest::mouseClick(proxy(), Qt::RightButton, {}, QPoint(300, 300));
            if (!QTest::qWaitFor([&] {
                    menu = view->findChild<QMenu *>();
                    return menu && menu->isVisible();
                }, 2000))
                menu = nullptr;
        }
        return menu;
    }

    QVariant runScript(const QString &script)
    {
        QVariant result;
        bool done = false;
        controlOf(m_win->ActiveWebFrame())->page()->runJavaScript(script, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, Timeout))
            return u"<no answer>"_s;
        return result;
    }

    std::unique_ptr<TWebFrameFix> m_fix;
    QPointer<TMainWin> m_keeper;
    TestHttpServer *m_server = nullptr;
    QPointer<TMainWin> m_win;
};

VL_ENGINE_TEST_MAIN(TestHabitsE2E)
#include "tst_habits_e2e.moc"
