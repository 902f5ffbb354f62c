// Browsing as a tree on the real engine, against pages served on 127.0.0.1.

#include "shell/commandline.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "shell/pagerecorder.h"
#include "store/pagetextindex.h"
#include "support/enginetestmain.h"
#include "support/storefixture.h"
#include "support/testhttpserver.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/webframe.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QWebEnginePage>

#include <utility>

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

    // A page that replaces its text by script a while after its load: the
    // node's kept text becomes the new one while the page is on screen. A
    // move within the document to new content (pushState) gives the new
    // node that content, and the node left keeps its own. A page loaded
    // again gives its node the new text.
    void scriptedTextIsKept()
    {
        const int poll = std::exchange(TPageRecorder::TextPollMs, 200);
        const auto restorePoll = qScopeGuard([poll] { TPageRecorder::TextPollMs = poll; });
        m_server->setPage(QStringLiteral("/filled"),
                          "<html><head><title>Filled</title></head><body><p>Loading the article</p><script>"
                          "setTimeout(function () { document.body.innerHTML = '<p>'"
                          " + 'Marmalade recipes of the northern coast. '.repeat(5) + '</p>'; }, 1500);"
                          "</script></body></html>");
        TTempStore temp;
        std::unique_ptr<TStoreWriter> newWriter = temp.CreateWriter();
        QVERIFY(newWriter);
        TStoreWriter *writer = newWriter.release();
        m_win = new TMainWin;
        m_win->KeepSession(writer);
        m_win->CreateInitialInstance();
        m_win->resize(900, 600);
        m_win->show();
        Probe::AddressBar(m_win)->setPlainText(m_server->url(QStringLiteral("/filled")).toString());
        QVERIFY(Probe::PressEnter(m_win));
        QTRY_VERIFY_WITH_TIMEOUT(m_win->CurrentNode() && m_win->CurrentNode()->Caption() == QLatin1String("Filled"),
                                 Timeout);
        TWebTreeNode *filled = m_win->CurrentNode();
        const quint64 filledId = filled->Id();

        TPageTextIndex index;
        QVERIFY(index.Open(temp.Path()));
        const auto kept = [&](quint64 id, const QString &word) {
            m_win->Journal()->Flush();
            writer->WaitForWrites();
            for (const TPageTextIndex::THit &hit : index.Find(u'"' + word + u'"', 10)) {
                if (hit.nodeId == id)
                    return true;
            }
            return false;
        };
        // The text of the loaded page first, then the script's.
        QTRY_VERIFY_WITH_TIMEOUT(kept(filledId, QStringLiteral("loading")), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(kept(filledId, QStringLiteral("marmalade")), Timeout);
        QVERIFY(!kept(filledId, QStringLiteral("loading")));
        QCOMPARE(m_win->CurrentNode(), filled);

        runScript(filled->WebFrame(),
                  QStringLiteral("history.pushState({}, '', '/filled/quince');"
                                 "document.body.innerHTML = '<p>' + 'Quince paste for the winter. '.repeat(5) + '</p>';"));
        QTRY_COMPARE_WITH_TIMEOUT(filled->ChildCount(), 1, Timeout);
        const quint64 quinceId = filled->ChildNode(0)->Id();
        QTRY_VERIFY_WITH_TIMEOUT(kept(quinceId, QStringLiteral("quince")), Timeout);
        QVERIFY(kept(filledId, QStringLiteral("marmalade")));
        QVERIFY(!kept(filledId, QStringLiteral("quince")));

        // A page loaded again with another text gives it to its node; the
        // load's end comes after the commit of the reloaded document.
        m_server->setPage(QStringLiteral("/plain"),
                          "<html><head><title>Plain</title></head><body>Plum tart</body></html>");
        Probe::AddressBar(m_win)->setPlainText(m_server->url(QStringLiteral("/plain")).toString());
        QVERIFY(Probe::PressEnter(m_win));
        QTRY_VERIFY_WITH_TIMEOUT(m_win->CurrentNode() && m_win->CurrentNode()->Caption() == QLatin1String("Plain"),
                                 Timeout);
        const quint64 plainId = m_win->CurrentNode()->Id();
        QTRY_VERIFY_WITH_TIMEOUT(kept(plainId, QStringLiteral("plum")), Timeout);
        m_server->setPage(QStringLiteral("/plain"),
                          "<html><head><title>Plain</title></head><body>Damson jam</body></html>");
        m_win->CurrentNode()->WebFrame()->Refresh();
        QTRY_VERIFY_WITH_TIMEOUT(kept(plainId, QStringLiteral("damson")), Timeout);
        // The window goes before its store's folder.
        delete m_win;
    }

private:
    TestHttpServer *m_server = nullptr;
    QPointer<TMainWin> m_win;
};

VL_ENGINE_TEST_MAIN(TestBrowseE2E)
#include "tst_browse_e2e.moc"
