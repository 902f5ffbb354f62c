// Browsing as a tree on the real engine, against pages served on 127.0.0.1.

#include "shell/commandline.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "support/enginetestmain.h"
#include "support/testhttpserver.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/webframe.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWebEnginePage>

namespace {
constexpr int Timeout = 20000;

QStringList pageRequests(const TestHttpServer &server)
{
    QStringList paths;
    for (const QString &path : server.requests()) {
        if (path != QLatin1String("/favicon.ico"))
            paths << path;
    }
    return paths;
}

void runScript(TWebFrame *frame, const QString &script)
{
    static_cast<TRestrictedWebBrowser *>(frame->Web1())->page()->runJavaScript(script);
}
} // namespace

class TestBrowseE2E : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_server = new TestHttpServer(this);
        m_server->setPage(QStringLiteral("/one"),
                          "<html><head><title>One</title></head><body>"
                          "<a id=next href='/two'>next</a></body></html>");
        m_server->setPage(QStringLiteral("/two"), "<html><head><title>Two</title></head><body>two</body></html>");
        m_server->setPage(QStringLiteral("/three"), "<html><head><title>Three</title></head><body>3</body></html>");
    }
    void cleanup()
    {
        delete m_win;
        delete m_server;
    }

    void addressArgumentsToLinkAndBack()
    {
        const QString one = m_server->url(QStringLiteral("/one")).toString();
        const QString three = m_server->url(QStringLiteral("/three")).toString();
        m_win = new TMainWin;
        QVERIFY(ApplyCommandLine(*m_win, {one, three, one}));
        // The tree has nodes: the instance is made but loads nothing.
        m_win->CreateInitialInstance();
        QPointer<TWebFrame> initial = m_win->WebFrame();
        QVERIFY(initial);
        QCOMPARE(m_win->Nodes()->RootCount(), 2);
        auto *first = static_cast<TWebTreeNode *>(m_win->Nodes()->Root(0));
        auto *second = static_cast<TWebTreeNode *>(m_win->Nodes()->Root(1));
        QVERIFY(first->Unread());
        QVERIFY(second->Unread());
        m_win->resize(900, 600);
        m_win->show();

        // The first root node opens when the window is shown; the second waits.
        QTRY_COMPARE_WITH_TIMEOUT(first->Caption(), QStringLiteral("One"), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!first->Unread(), Timeout);
        QCOMPARE(m_win->CurrentNode(), first);
        QTRY_COMPARE_WITH_TIMEOUT(m_win->windowTitle(), QStringLiteral("One"), Timeout);
        QCOMPARE(Probe::AddressBar(m_win)->toPlainText(), one);
        QVERIFY(second->Unread());
        QCOMPARE(pageRequests(*m_server), QStringList(QStringLiteral("/one")));
        TWebFrame *frame = first->WebFrame();
        QCOMPARE(frame, initial.data());

        // A link click adds a child node that becomes current, with the instance.
        runScript(frame, QStringLiteral("document.getElementById('next').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(first->ChildCount(), 1, Timeout);
        TWebTreeNode *child = first->ChildNode(0);
        QCOMPARE(m_win->CurrentNode(), child);
        QCOMPARE(child->WebFrame(), frame);
        QVERIFY(!first->WebFrame());
        QTRY_COMPARE_WITH_TIMEOUT(child->Caption(), QStringLiteral("Two"), Timeout);
        QCOMPARE(child->URL(), m_server->url(QStringLiteral("/two")).toString());
        QCOMPARE(child->IconIndex(), 0);

        // Selecting the root again brings the instance back up through its history.
        Probe::Tree(m_win)->SetCurrentNode(first);
        QTRY_COMPARE_WITH_TIMEOUT(m_win->CurrentNode(), first, Timeout);
        QCOMPARE(first->WebFrame(), frame);
        QVERIFY(!child->WebFrame());
        QTRY_COMPARE_WITH_TIMEOUT(m_win->windowTitle(), QStringLiteral("One"), Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(Probe::AddressBar(m_win)->toPlainText(), one, Timeout);
        QCOMPARE(first->ChildCount(), 1);
        QCOMPARE(m_win->Nodes()->RootCount(), 2);
    }

    void typedAddressStartsBranch()
    {
        m_win = new TMainWin;
        m_win->CreateInitialInstance();
        m_win->resize(900, 600);
        m_win->show();
        TWebFrame *own = m_win->WebFrame();
        QVERIFY(own);
        const QString two = m_server->url(QStringLiteral("/two")).toString();
        Probe::AddressBar(m_win)->setPlainText(two);
        QVERIFY(Probe::PressEnter(m_win));
        QTRY_COMPARE_WITH_TIMEOUT(m_win->Nodes()->RootCount(), 1, Timeout);
        auto *node = static_cast<TWebTreeNode *>(m_win->Nodes()->Root(0));
        QCOMPARE(m_win->CurrentNode(), node);
        QCOMPARE(node->WebFrame(), own);
        QCOMPARE(node->IconIndex(), 7);
        QTRY_COMPARE_WITH_TIMEOUT(node->Caption(), QStringLiteral("Two"), Timeout);
        // The typed address stays selected, ready to be typed over.
        QCOMPARE(Probe::AddressBar(m_win)->toPlainText(), two);
        QCOMPARE(Probe::AddressBar(m_win)->textCursor().selectedText(), two);
    }

private:
    TestHttpServer *m_server = nullptr;
    QPointer<TMainWin> m_win;
};

VL_ENGINE_TEST_MAIN(TestBrowseE2E)
#include "tst_browse_e2e.moc"
