// Parked pages beyond the budget of live instances on the real engine: kept
// as saved history and shown again as they were left; a page with typed
// form input keeps its page. Pages are served on 127.0.0.1.

#include "shell/instancekeeper.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "support/enginetestmain.h"
#include "support/testhttpserver.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/webframe.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {
constexpr int Timeout = 30000;

QWebEnginePage *pageOf(TWebFrame *frame) { return static_cast<TRestrictedWebBrowser *>(frame->Web1())->page(); }

// The document's own scroll position, which the page reports whether or
// not it has painted a frame yet.
int scrollY(TWebFrame *frame)
{
    int y = -1;
    pageOf(frame)->runJavaScript(u"window.scrollY"_s, [&y](const QVariant &v) { y = v.toInt(); });
    QTest::qWaitFor([&y] { return y >= 0; }, 5000);
    return y;
}

bool loaded(TWebFrame *frame, const QUrl &url)
{
    return frame && pageOf(frame)->url() == url && !pageOf(frame)->isLoading();
}
} // namespace

class TestSavedHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        TWebFrame::ParkGraceMs = 200;
        m_server = new TestHttpServer(this);
        m_server->setPage(u"/quiet"_s, "<html><head><title>Quiet</title></head><body>quiet</body></html>");
        QByteArray tall = "<html><head><title>Tall</title></head><body>";
        for (int i = 0; i < 300; ++i)
            tall += "<p>line " + QByteArray::number(i) + "</p>";
        m_server->setPage(u"/tall"_s, tall + "<input id=\"f\"></body></html>");
        m_server->setPage(u"/other"_s, "<html><head><title>Other</title></head><body>other</body></html>");
        m_server->setPage(u"/four"_s, "<html><head><title>Four</title></head><body>four</body></html>");
    }
    void init()
    {
        m_win = new TMainWin;
        m_win->Keeper()->SetLiveBudget(2);
        m_win->resize(900, 600);
        m_win->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_win));
    }
    void cleanup() { delete m_win; }

    void comesBackWithBackListAndScroll();
    void typedFormInputKeepsItsPage_data();
    void typedFormInputKeepsItsPage();

private:
    // Ctrl+Enter: the address in a new instance; waits for its page.
    TWebTreeNode *openInNewInstance(const QString &path)
    {
        const QUrl url = m_server->url(path);
        Probe::AddressBar(m_win)->setPlainText(url.toString());
        Probe::PressEnter(m_win, true);
        if (!QTest::qWaitFor([&] { return m_win->CurrentNode() && loaded(m_win->CurrentNode()->WebFrame(), url); },
                             Timeout))
            return nullptr;
        return m_win->CurrentNode();
    }

    TestHttpServer *m_server = nullptr;
    TMainWin *m_win = nullptr;
};

void TestSavedHistory::comesBackWithBackListAndScroll()
{
    const QUrl quiet = m_server->url(u"/quiet"_s);
    const QUrl tall = m_server->url(u"/tall"_s);
    TWebTreeNode *first = openInNewInstance(u"/quiet"_s);
    QVERIFY(first);
    // The instance goes on to the tall page: a child node, back list of two.
    TWebFrame *frame = first->WebFrame();
    Probe::AddressBar(m_win)->setPlainText(tall.toString());
    Probe::PressEnter(m_win);
    QTRY_VERIFY_WITH_TIMEOUT(loaded(frame, tall), Timeout);
    TWebTreeNode *node = m_win->CurrentNode();
    QCOMPARE(node->WebFrame(), frame);
    // Asked again until the page has laid itself out and scrolled.
    const auto scrolled = [frame] {
        pageOf(frame)->runJavaScript(u"document.getElementById('f').value = 'kept'; window.scrollTo(0, 1500);"_s);
        return scrollY(frame) > 1000;
    };
    QTRY_VERIFY_WITH_TIMEOUT(scrolled(), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(node->Caption(), u"Tall"_s, Timeout);
    const QString caption = node->Caption();

    // Two more instances: the tall page's is beyond the budget of two.
    QPointer<TWebFrame> parked = frame;
    QVERIFY(openInNewInstance(u"/other"_s));
    QVERIFY(openInNewInstance(u"/four"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!parked, Timeout);
    QVERIFY(!node->WebFrame());
    QVERIFY(!node->SavedHistory().isEmpty());
    const int nodes = m_win->Nodes()->NodeCount();

    Probe::Tree(m_win)->SetCurrentNode(node);
    QTRY_COMPARE_WITH_TIMEOUT(m_win->CurrentNode(), node, Timeout);
    TWebFrame *restored = node->WebFrame();
    QVERIFY(restored);
    QTRY_VERIFY_WITH_TIMEOUT(loaded(restored, tall), Timeout);
    QWebEngineHistory *history = pageOf(restored)->history();
    QCOMPARE(history->count(), 2);
    QCOMPARE(history->backItem().url(), quiet);
    QTRY_VERIFY_WITH_TIMEOUT(scrollY(restored) > 1000, Timeout);
    QString value;
    pageOf(restored)->runJavaScript(u"document.getElementById('f').value"_s,
                                    [&value](const QVariant &v) { value = v.toString(); });
    QTRY_COMPARE_WITH_TIMEOUT(value, u"kept"_s, Timeout);
    // The same node, nothing made for the restore's navigation.
    QCOMPARE(m_win->Nodes()->NodeCount(), nodes);
    QCOMPARE(node->Caption(), caption);
    QCOMPARE(node->URL(), tall.toString());
    QVERIFY(node->SavedHistory().isEmpty());
    QCOMPARE(Probe::AddressBar(m_win)->toPlainText(), tall.toString());
}

void TestSavedHistory::typedFormInputKeepsItsPage_data()
{
    QTest::addColumn<bool>("paste");
    QTest::newRow("typed") << false;
    // Text that came without a key that types: the page tells.
    QTest::newRow("pasted") << true;
}

void TestSavedHistory::typedFormInputKeepsItsPage()
{
    QFETCH(bool, paste);
    TWebTreeNode *typed = openInNewInstance(u"/tall"_s);
    QVERIFY(typed);
    TWebFrame *frame = typed->WebFrame();
    auto *control = static_cast<TRestrictedWebBrowser *>(frame->Web1());
    bool focused = false;
    pageOf(frame)->runJavaScript(u"document.getElementById('f').focus(); document.activeElement.id"_s,
                                 [&focused](const QVariant &v) { focused = v.toString() == u"f"_s; });
    QTRY_VERIFY_WITH_TIMEOUT(focused, Timeout);
    control->takeFocus();
    QTRY_VERIFY_WITH_TIMEOUT(control->view()->focusProxy() && control->view()->focusProxy()->hasFocus(), Timeout);
    if (paste) {
        QGuiApplication::clipboard()->setText(u"typed"_s);
        control->page()->triggerAction(QWebEnginePage::Paste);
    } else {
        QTest::keyClicks(control->view()->focusProxy(), u"typed"_s);
    }
    QTRY_VERIFY_WITH_TIMEOUT(control->activity().formInput, Timeout);

    // An idle page parked after it is beyond the budget as well, and nearer
    // to it: once it is saved, the typed page has been passed over.
    TWebTreeNode *idle = openInNewInstance(u"/other"_s);
    QVERIFY(idle);
    QPointer<TWebFrame> idleFrame = idle->WebFrame();
    QVERIFY(openInNewInstance(u"/quiet"_s));
    QVERIFY(openInNewInstance(u"/four"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!idleFrame, Timeout);
    QCOMPARE(typed->WebFrame(), frame);
    QVERIFY(typed->SavedHistory().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(frame->Web1()->lifecycle(), TBrowserControl::Lifecycle::Frozen, Timeout);
    QCOMPARE(typed->KeepingText(), u"Parked, frozen"_s);

    // Shown again, the typed text is there.
    Probe::Tree(m_win)->SetCurrentNode(typed);
    QTRY_COMPARE_WITH_TIMEOUT(m_win->CurrentNode(), typed, Timeout);
    QString value;
    pageOf(frame)->runJavaScript(u"document.getElementById('f').value"_s,
                                 [&value](const QVariant &v) { value = v.toString(); });
    QTRY_COMPARE_WITH_TIMEOUT(value, u"typed"_s, Timeout);
}

VL_ENGINE_TEST_MAIN(TestSavedHistory)
#include "tst_savedhistory.moc"
