// The instance keeper on the fake control: the budget of live instances,
// saved histories and the instances restored from them.

#include "shell/instancekeeper.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "base/vldata.h"
#include "support/windowfixture.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
constexpr int Timeout = 5000;
} // namespace

class TestInstanceKeeper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TWindowFixture::UseFakeControl(TWindowFixture::Navigation::Synchronous);
        TWebFrame::ParkGraceMs = 0;
        TInstanceKeeper::TrimIntervalMs = 0;
        SetModifierSource([] { return Qt::NoModifier; });
    }
    void init()
    {
        m_win = m_fx.Open();
        m_win->Keeper()->SetLiveBudget(3);
        QVERIFY(m_fx.Show());
    }
    void cleanup() { m_fx.Close(); }

    void budgetInLeastRecentlyShownOrder();
    void busyInstancesKeepTheirPage_data();
    void busyInstancesKeepTheirPage();
    void savedHistoryComesBack_data();
    void savedHistoryComesBack();
    void restoredSessionNodeOpensInTheFirstInstance();
    void restoreArrivingWhileParked();

private:
    // Opens the address in a new instance (Ctrl+Enter) and returns its node.
    TWebTreeNode *openInNewInstance(const QString &address)
    {
        Probe::AddressBar(m_win)->setPlainText(address);
        Probe::PressEnter(m_win, true);
        return m_win->CurrentNode();
    }
    // Every node's instance is alive and known to the keeper; a node with
    // an instance has no saved history.
    void verifyNodes()
    {
        const QList<TWebFrame *> live = m_win->Keeper()->Recency();
        m_win->Nodes()->ForEachNode([&](TWebTreeNode *n, int) {
            if (TWebFrame *frame = n->WebFrame()) {
                QVERIFY(!frame->IsReleased());
                QVERIFY(live.contains(frame));
                QVERIFY(n->SavedHistory().isEmpty());
            }
        });
    }
    QStackedLayout *stack() { return m_fx.Stack(); }

    TWindowFixture m_fx;
    TMainWin *m_win = nullptr;
};

void TestInstanceKeeper::budgetInLeastRecentlyShownOrder()
{
    m_win->Keeper()->SetLiveBudget(10);
    QList<TWebTreeNode *> nodes;
    QList<QPointer<TWebFrame>> frames;
    for (const QString &address : {u"http://a"_s, u"http://b"_s, u"http://c"_s, u"http://d"_s, u"http://e"_s}) {
        nodes.append(openInNewInstance(address));
        frames.append(nodes.last()->WebFrame());
    }
    QSignalSpy saved(m_win->Nodes(), &TNodeModel::savedHistoryChanged);
    // a is shown again: e, d come next; b and c were shown least recently.
    Probe::Tree(m_win)->SetCurrentNode(nodes[0]);
    QTRY_COMPARE_WITH_TIMEOUT(m_win->CurrentNode(), nodes[0], Timeout);
    QCOMPARE(nodes[0]->WebFrame(), frames[0]);
    m_win->Keeper()->SetLiveBudget(3);
    QTRY_VERIFY_WITH_TIMEOUT(!frames[1] && !frames[2], Timeout);
    QVERIFY(frames[0] && frames[3] && frames[4]);
    for (int i : {1, 2}) {
        QVERIFY(!nodes[i]->WebFrame());
        QVERIFY(!nodes[i]->SavedHistory().isEmpty());
        QCOMPARE(nodes[i]->OverlayIndex(), -1);
        QVERIFY(nodes[i]->KeepingText().startsWith(u"Saved history"_s));
    }
    QCOMPARE(nodes[3]->KeepingText(), u"Parked, frozen"_s);
    QCOMPARE(nodes[0]->KeepingText(), u"On screen"_s);
    verifyNodes();

    // A larger budget leaves the rest as they are; a smaller one goes on.
    m_win->Keeper()->SetLiveBudget(2);
    QTRY_VERIFY_WITH_TIMEOUT(!frames[3], Timeout);
    QVERIFY(frames[0] && frames[4]);
    // One at a time, the least recently shown first.
    QCOMPARE(saved.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(saved.at(i).at(0).value<TWebTreeNode *>(), nodes[i + 1]);
    QCOMPARE(m_win->Nodes()->NodeCount(), 5);
    verifyNodes();
}

void TestInstanceKeeper::busyInstancesKeepTheirPage_data()
{
    QTest::addColumn<TPageActivity>("activity");
    QTest::addColumn<bool>("kept");
    QTest::newRow("idle") << TPageActivity{} << false;
    QTest::newRow("loading") << TPageActivity{true, false, false, false} << true;
    QTest::newRow("audible") << TPageActivity{false, true, false, false} << true;
    QTest::newRow("capturing") << TPageActivity{false, false, true, false} << true;
    QTest::newRow("typed form input") << TPageActivity{false, false, false, true} << true;
}

void TestInstanceKeeper::busyInstancesKeepTheirPage()
{
    QFETCH(TPageActivity, activity);
    QFETCH(bool, kept);
    TWebTreeNode *busy = openInNewInstance(u"http://busy"_s);
    WebOf(busy->WebFrame())->setActivity(activity);
    QPointer<TWebFrame> busyFrame = busy->WebFrame();
    TWebTreeNode *idle = openInNewInstance(u"http://idle"_s);
    QPointer<TWebFrame> idleFrame = idle->WebFrame();
    for (const QString &address : {u"http://c"_s, u"http://d"_s, u"http://e"_s})
        openInNewInstance(address);
    // Beyond the budget of 3: busy (least recently shown), then idle. The
    // idle one goes only after busy has been decided on.
    QTRY_VERIFY_WITH_TIMEOUT(!idleFrame, Timeout);
    QCOMPARE(!busyFrame.isNull(), kept);
    QCOMPARE(busy->SavedHistory().isEmpty(), kept);
    if (kept) {
        // It is kept live, and frozen when it is only holding typed input.
        const auto lifecycle = busyFrame->Web1()->lifecycle();
        QCOMPARE(lifecycle == TBrowserControl::Lifecycle::Frozen, !activity.busy());
        // Once its page is idle, it is saved too; typed input never is.
        WebOf(busyFrame)->setActivity(TPageActivity{false, false, false, activity.formInput});
        if (activity.formInput) {
            QTest::qWait(50);
            QVERIFY(busyFrame);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!busyFrame, Timeout);
        }
    }
    verifyNodes();
}

void TestInstanceKeeper::savedHistoryComesBack_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("saved history") << false;
    QTest::newRow("damaged history") << true;
}

void TestInstanceKeeper::savedHistoryComesBack()
{
    QFETCH(bool, damaged);
    TWebTreeNode *a = openInNewInstance(u"http://a"_s);
    // a's instance went from http://a to http://a/2 (a child node) and back.
    FakeBrowserControl *web = WebOf(a->WebFrame());
    web->history.append(u"http://a/2"_s);
    m_win->Nodes()->SetCustomCaption(a, u"My page"_s);
    QPointer<TWebFrame> aFrame = a->WebFrame();
    for (const QString &address : {u"http://b"_s, u"http://c"_s, u"http://d"_s})
        openInNewInstance(address);
    QTRY_VERIFY_WITH_TIMEOUT(!aFrame, Timeout);
    if (damaged)
        m_win->Nodes()->SetSavedHistory(a, "no history");
    const int nodes = m_win->Nodes()->NodeCount();
    TWebTreeNode *shownBefore = m_win->CurrentNode();

    Probe::Tree(m_win)->SetCurrentNode(a);
    QTRY_COMPARE_WITH_TIMEOUT(m_win->CurrentNode(), a, Timeout);
    TWebFrame *frame = a->WebFrame();
    QVERIFY(frame);
    QCOMPARE(stack()->currentWidget(), frame);
    QVERIFY(a->SavedHistory().isEmpty());
    FakeBrowserControl *restored = WebOf(frame);
    if (damaged) {
        // The address opens instead, through the history and unrecorded.
        QCOMPARE(restored->navigations, QStringList{u"http://a"_s});
    } else {
        QCOMPARE(restored->history, (QStringList{u"http://a"_s, u"http://a/2"_s}));
        QCOMPARE(restored->historyJumps, QStringList{u"http://a"_s});
        QVERIFY(restored->navigations.isEmpty());
    }
    // The same node, as it was: no node made, caption and place kept.
    QCOMPARE(m_win->Nodes()->NodeCount(), nodes);
    QCOMPARE(a->Caption(), u"My page"_s);
    QCOMPARE(a->ParentNode(), nullptr);
    QCOMPARE(a->Row(), 0);
    QCOMPARE(Probe::AddressBar(m_win)->toPlainText(), u"http://a"_s);
    QVERIFY(shownBefore->WebFrame());
    verifyNodes();
}

void TestInstanceKeeper::restoredSessionNodeOpensInTheFirstInstance()
{
    // A tree brought back from the store: nodes without instances, one of
    // them with a saved history; the window's first instance has no page.
    TWebTreeNode *plain = m_win->Nodes()->AddNode(nullptr, u"http://plain"_s, u"Plain"_s, {});
    TWebTreeNode *kept = m_win->Nodes()->AddNode(nullptr, u"http://kept"_s, u"Kept"_s, {});
    FakeBrowserControl source;
    source.history = QStringList{u"http://back"_s, u"http://kept"_s};
    source.currentUrl = u"http://kept"_s;
    m_win->Nodes()->SetSavedHistory(kept, source.saveHistory());
    m_win->CreateInitialInstance();
    TWebFrame *first = m_win->WebFrame();
    QVERIFY(first);

    QVERIFY(Probe::SelectNode(m_win, kept));
    QCOMPARE(m_win->CurrentNode(), kept);
    QCOMPARE(kept->WebFrame(), first);
    QCOMPARE(WebOf(first)->history, source.history);
    QCOMPARE(m_win->Nodes()->NodeCount(), 2);
    QCOMPARE(kept->Caption(), u"Kept"_s);
    QVERIFY(!plain->WebFrame());
    verifyNodes();
}

void TestInstanceKeeper::restoreArrivingWhileParked()
{
    // The engine starts the restored entry's navigation later: by then the
    // user may have gone on to another node.
    TWebTreeNode *a = openInNewInstance(u"http://a"_s);
    QPointer<TWebFrame> aFrame = a->WebFrame();
    for (const QString &address : {u"http://b"_s, u"http://c"_s, u"http://d"_s})
        openInNewInstance(address);
    QTRY_VERIFY_WITH_TIMEOUT(!aFrame, Timeout);
    TWebTreeNode *d = m_win->CurrentNode();
    FakeBrowserControl::defaultSynchronous = false;
    QVERIFY(Probe::SelectNode(m_win, a));
    FakeBrowserControl::defaultSynchronous = true;
    FakeBrowserControl *web = WebOf(a->WebFrame());
    QCOMPARE(web->historyJumps, QStringList{u"http://a"_s});
    QVERIFY(Probe::SelectNode(m_win, d));
    QCOMPARE(m_win->CurrentNode(), d);
    const int nodes = m_win->Nodes()->NodeCount();

    QVERIFY(web->load(u"http://a"_s));
    // The parked node holds its page; no child was made for it.
    QCOMPARE(m_win->Nodes()->NodeCount(), nodes);
    QCOMPARE(a->ChildCount(), 0);
    QCOMPARE(a->WebFrame()->Web1(), web);
    QCOMPARE(m_win->CurrentNode(), d);
    verifyNodes();
}

QTEST_MAIN(TestInstanceKeeper)
#include "tst_instancekeeper.moc"
