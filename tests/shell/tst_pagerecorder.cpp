// Which node a browser instance's report lands on, on the fake control and
// without a window: navigations of the page on screen and of parked pages,
// pre-reads, navigations that end without a page, and the marks that follow
// an instance.

#include "shell/instancekeeper.h"
#include "shell/pagerecorder.h"
#include "support/fakebrowsercontrol.h"
#include "tree/nodemodel.h"
#include "web/webdisplay.h"
#include "web/webframe.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
FakeBrowserControl *webOf(TWebFrame *frame) { return static_cast<FakeBrowserControl *>(frame->Web1()); }
} // namespace

class TestPageRecorder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TWebFrame::ControlFactory = FakeBrowserControl::factory();
        // Navigations complete inside the calls that start them.
        FakeBrowserControl::defaultSynchronous = true;
        // The page on screen is looked at without delay worth waiting for.
        TPageRecorder::TextPollMs = 5;
    }
    void init()
    {
        m_nodes = new TNodeModel;
        m_area = new QWidget;
        m_recorder = new TPageRecorder(m_nodes, m_area);
        // page (http://h/p) > known (http://h/known), held (http://h/held, its own parked page)
        m_page = m_nodes->AddNode(nullptr, u"http://h/p"_s, u"page"_s, {});
        m_known = m_nodes->AddNode(m_page, u"http://h/known"_s, u"known"_s, {});
        m_held = m_nodes->AddNode(m_page, u"http://h/held"_s, u"held"_s, {});
        parkOn(m_held);
    }
    void cleanup()
    {
        delete m_recorder;
        delete m_nodes;
        delete m_area;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A page on screen and a parked page follow the same rule: an address
    // found from the instance's node is reused, any other becomes a child
    // with the other-site icon when it leaves the site.
    void navigation_data()
    {
        QTest::addColumn<bool>("onScreen");
        QTest::addColumn<QString>("from");    // caption of the node whose page navigates
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reached"); // caption of the node holding the instance after
        QTest::addColumn<int>("nodes");
        QTest::addColumn<int>("icon");
        for (bool onScreen : {true, false}) {
            const char *where = onScreen ? "on screen" : "parked";
            QTest::addRow("%s: same site", where) << onScreen << "page" << "http://h/new" << "http://h/new" << 4 << 0;
            QTest::addRow("%s: other site", where) << onScreen << "page" << "http://g/new" << "http://g/new" << 4 << 7;
            QTest::addRow("%s: a child", where) << onScreen << "page" << "http://h/known" << "known" << 3 << 0;
            QTest::addRow("%s: itself", where) << onScreen << "page" << "http://h/p" << "page" << 3 << 0;
            QTest::addRow("%s: the parent", where) << onScreen << "known" << "http://h/p" << "page" << 3 << 0;
        }
        // A sibling's address is no node of this page's: a new child.
        QTest::addRow("on screen: a sibling") << true << "known" << "http://h/held" << "http://h/held" << 4 << 0;
        // Another parked page's node is not taken over: its page stays.
        QTest::addRow("parked: a child with its own page")
                << false << "page" << "http://h/held" << "http://h/held" << 4 << 0;
    }
    void navigation()
    {
        QFETCH(bool, onScreen);
        QFETCH(QString, from);
        QFETCH(QString, address);
        QFETCH(QString, reached);
        QFETCH(int, nodes);
        QFETCH(int, icon);
        TWebTreeNode *origin = from == u"page"_s ? m_page : m_known;
        TWebFrame *frame = onScreen ? showOn(origin) : parkOn(origin);
        TWebFrame *heldFrame = m_held->WebFrame();
        QSignalSpy addresses(m_recorder, &TPageRecorder::addressShown);

        QVERIFY(webOf(frame)->load(address));

        TWebTreeNode *holder = keeper()->HolderOf(frame);
        QVERIFY(holder);
        QCOMPARE(holder->Caption(), reached);
        QCOMPARE(holder->URL(), address);
        QCOMPARE(m_nodes->NodeCount(), nodes);
        QVERIFY(!holder->Unread());
        if (holder->Caption() == address) {
            QCOMPARE(holder->ParentNode(), origin);
            QCOMPARE(holder->IconIndex(), icon);
        }
        QCOMPARE(keeper()->CurrentNode(), onScreen ? holder : nullptr);
        QCOMPARE(holder->OnScreen(), onScreen);
        // The window hears only of the page on screen.
        QCOMPARE(addresses.isEmpty(), !onScreen);
        QCOMPARE(m_held->WebFrame(), heldFrame);
        QVERIFY(!heldFrame->IsReleased());
    }

    // A navigation that shows no page takes back the node it made and gives
    // the page back to the node it left.
    void abandoned_data()
    {
        QTest::addColumn<bool>("onScreen");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("nodes");
        for (bool onScreen : {true, false}) {
            const char *where = onScreen ? "on screen" : "parked";
            QTest::addRow("%s: a new node", where) << onScreen << "http://h/file.zip" << 3;
            QTest::addRow("%s: a child", where) << onScreen << "http://h/known" << 3;
        }
    }
    void abandoned()
    {
        QFETCH(bool, onScreen);
        QFETCH(QString, address);
        QFETCH(int, nodes);
        TWebFrame *frame = onScreen ? showOn(m_page) : parkOn(m_page);
        webOf(frame)->load(u"http://h/p"_s);
        QVERIFY(webOf(frame)->beforeNavigate(address));
        QVERIFY(keeper()->HolderOf(frame) != m_page);

        webOf(frame)->abandon(address);

        QCOMPARE(keeper()->HolderOf(frame), m_page);
        QCOMPARE(m_nodes->NodeCount(), nodes);
        QCOMPARE(m_page->URL(), u"http://h/p"_s);
        QVERIFY(!m_known->WebFrame());
        QCOMPARE(keeper()->CurrentNode(), onScreen ? m_page : nullptr);
        QVERIFY(!frame->IsReleased());
    }

    // Pre-reads become unread children of the instance's node, captioned by
    // the address's last segment, none twice; the page itself stays.
    void preRead_data()
    {
        QTest::addColumn<bool>("onScreen");
        QTest::newRow("on screen") << true;
        QTest::newRow("parked") << false;
    }
    void preRead()
    {
        QFETCH(bool, onScreen);
        TWebFrame *frame = onScreen ? showOn(m_page) : parkOn(m_page);
        IWebDisplay *display = m_recorder->DisplayOf(frame);
        display->DisplayPreRead(u"http://h/later.html"_s);
        display->DisplayPreReadList({u"http://h/later.html"_s, u"http://g/other?q=1"_s, u"http://h/known"_s});

        QCOMPARE(m_page->ChildCount(), 4);
        TWebTreeNode *later = m_page->ChildNode(2);
        QCOMPARE(later->Caption(), u"/later.html"_s);
        QVERIFY(later->Unread());
        QCOMPARE(later->IconIndex(), 0);
        TWebTreeNode *other = m_page->ChildNode(3);
        QCOMPARE(other->Caption(), u"?q=1"_s);
        QCOMPARE(other->IconIndex(), 7);
        QVERIFY(!m_known->Unread());
        QVERIFY(m_page->Expanded());
        QCOMPARE(keeper()->HolderOf(frame), m_page);
    }

    // The node's marks follow its instance's state: something to say beats
    // loading beats on screen beats parked.
    void marks_data()
    {
        QTest::addColumn<int>("place"); // 0: none, 1: parked, 2: on screen
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<int>("overlay");
        QTest::newRow("no instance") << 0 << "PopUp 1" << "5.0%" << -1;
        QTest::newRow("info beats loading") << 2 << "PopUp 1" << "5.0%" << 2;
        QTest::newRow("loading beats on screen") << 2 << "" << "5.0%" << 3;
        QTest::newRow("on screen") << 2 << "" << "" << 1;
        QTest::newRow("parked") << 1 << "" << "" << 0;
        QTest::newRow("parked with info") << 1 << "Close" << "" << 2;
    }
    void marks()
    {
        QFETCH(int, place);
        QFETCH(QString, info);
        QFETCH(QString, progress);
        QFETCH(int, overlay);
        TWebFrame *frame = place == 2 ? showOn(m_known) : place == 1 ? parkOn(m_known) : keeper()->NewFrame();
        frame->SetInfoText(info);
        frame->SetProgressText(progress);
        QCOMPARE(m_known->OverlayIndex(), overlay);
        QCOMPARE(m_known->OnScreen(), place == 2);
        // Letting go of the instance takes the marks away.
        if (place) {
            keeper()->LetGo(m_known);
            QCOMPARE(m_known->OverlayIndex(), -1);
            QVERIFY(!m_known->OnScreen());
        }
    }

    // Titles land on the instance's node; the window hears those of the page
    // on screen only. A custom caption stays.
    void titles()
    {
        TWebFrame *parked = parkOn(m_known);
        TWebFrame *shown = showOn(m_page);
        m_nodes->SetCustomCaption(m_page, u"Mine"_s);
        QSignalSpy titles(m_recorder, &TPageRecorder::titleShown);
        webOf(parked)->title(u"Parked title"_s);
        webOf(shown)->title(u"Shown title"_s);
        parked->FlushReports();
        shown->FlushReports();
        QCOMPARE(m_known->Caption(), u"Parked title"_s);
        QCOMPARE(m_page->Title(), u"Shown title"_s);
        QCOMPARE(m_page->Caption(), u"Mine"_s);
        QCOMPARE(titles.size(), 1);
        QCOMPARE(titles.at(0).at(0).toString(), u"Shown title"_s);
    }

    // A title that waits for its interval when the page moves to another
    // node names the node it came from.
    void waitingTitleStaysBehind()
    {
        const int interval = std::exchange(TWebFrame::ReportIntervalMs, 60000);
        TWebFrame *frame = parkOn(m_known);
        webOf(frame)->title(u"First"_s);
        webOf(frame)->title(u"Second"_s);
        QCOMPARE(m_known->Title(), u"First"_s);
        keeper()->Hand(frame, m_page, false);
        TWebFrame::ReportIntervalMs = interval;
        QCOMPARE(m_known->Title(), u"Second"_s);
        QCOMPARE(m_page->Title(), u"page"_s);
    }

    // A page that has loaded hands its visible text on for its node: web and
    // local pages only, never an error page, one of the program's own, or
    // any while texts are not kept. Only the longest text kept is asked
    // for, and a longer text is cut there, or before a character that
    // would be cut in two.
    void pageText_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length"); // of the text handed on; -1: none
        const qsizetype cap = TPageRecorder::MaxPageTextChars;
        const QString hello = u"Hello words"_s;
        QTest::newRow("web page") << "http://h/p" << true << true << hello << 11;
        QTest::newRow("local page") << "file:///tmp/p.html" << true << true << hello << 11;
        QTest::newRow("error page") << "http://h/p" << false << true << hello << -1;
        QTest::newRow("own page") << "res://builtin/intro" << true << true << hello << -1;
        QTest::newRow("texts not kept") << "http://h/p" << true << false << hello << -1;
        QTest::newRow("long text")
                << "http://h/p" << true << true << QString(cap + 10, u'x') << int(cap);
        // U+1F600 is two code units: its first is the cap's last.
        const QString astral = QString(cap - 1, u'x') + u"\U0001F600"_s + u"tail"_s;
        QTest::newRow("long text, a character across the cap")
                << "http://h/p" << true << true << astral << int(cap - 1);
        QTest::newRow("long text, a character just inside the cap")
                << "http://h/p" << true << true << astral.mid(1) << int(cap);
    }
    void pageText()
    {
        QFETCH(QString, address);
        QFETCH(bool, ok);
        QFETCH(bool, keep);
        QFETCH(QString, text);
        QFETCH(int, length);
        m_recorder->SetKeepPageTexts(keep);
        TWebFrame *frame = parkOn(m_known);
        webOf(frame)->pageText = text;
        QSignalSpy texts(m_recorder, &TPageRecorder::pageTextArrived);
        frame->NavigateUntracked(address);
        webOf(frame)->finishLoad(ok);
        QCOMPARE(texts.size(), length < 0 ? 0 : 1);
        if (length >= 0) {
            QCOMPARE(webOf(frame)->plainTextMax, TPageRecorder::MaxPageTextChars);
            QCOMPARE(texts.at(0).at(0).toULongLong(), m_known->Id());
            QCOMPARE(texts.at(0).at(1).toString(), text.left(length));
        }
    }

    // A page on screen that keeps changing is looked at ever more seldom:
    // each look that hands its text on doubles the page's wait, up to the
    // longest; a look that finds nothing new brings it back to the usual
    // pace. One look at a time, the next timed from its answer. The wait is
    // the page's own: another page on screen is looked at at the usual
    // pace, and the first keeps its wait until it settles.
    void pageTextBackOff()
    {
        const int longest = std::exchange(TPageRecorder::MaxTextWaitMs, 40);
        const auto restore = qScopeGuard([longest] { TPageRecorder::MaxTextWaitMs = longest; });
        m_recorder->SetKeepPageTexts(true);
        TWebFrame *frame = showOn(m_known);
        FakeBrowserControl *web = webOf(frame);
        web->pageText = u"Loading"_s;
        web->finishLoad(true);
        QCOMPARE(m_recorder->ScreenTextWaitMs(), TPageRecorder::TextPollMs);
        QSignalSpy texts(m_recorder, &TPageRecorder::pageTextArrived);
        web->deferText = true;
        // Answers the next look with the page's text changed a lot or not.
        const auto look = [&](bool changed) {
            const int asked = web->plainTextCalls;
            QTRY_COMPARE(web->plainTextCalls, asked + 1);
            if (changed)
                web->pageText += QString(std::max<qsizetype>(32, web->pageText.size() / 4), u'x');
            web->answerText();
            // No second look while the first was out.
            QCOMPARE(web->plainTextCalls, asked + 1);
        };
        for (int wait : { 10, 20, 40, 40 }) {
            look(true);
            QCOMPARE(texts.size(), 1);
            QCOMPARE(texts.takeFirst().at(1).toString(), web->pageText);
            QCOMPARE(m_recorder->ScreenTextWaitMs(), wait);
        }

        // Another page on screen: the usual pace for it.
        TWebFrame *other = showOn(m_page);
        webOf(other)->pageText = u"Another page"_s;
        webOf(other)->finishLoad(true);
        QCOMPARE(m_recorder->ScreenTextWaitMs(), TPageRecorder::TextPollMs);
        // The first page back keeps its wait, until a look finds it settled.
        keeper()->Show(m_known);
        web->answerText(); // what was asked of it when it was left
        texts.clear();
        QCOMPARE(m_recorder->ScreenTextWaitMs(), 40);
        look(false);
        QCOMPARE(texts.size(), 0);
        QCOMPARE(m_recorder->ScreenTextWaitMs(), TPageRecorder::TextPollMs);
        look(true);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(m_recorder->ScreenTextWaitMs(), 10);
    }

    // A page whose text changes after its load: a look at the page on
    // screen hands on a text that changed a lot, leaving the page hands on
    // any change, a load again too; the same text never goes twice, and
    // nothing goes while texts are not kept.
    void pageTextAgain_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("how"); // look, select, link, parked link, load
        QTest::addColumn<bool>("again");  // whether the text after goes to the node
        const QString words = u"word "_s.repeated(40); // 200 characters
        QTest::newRow("on screen, grown by more than a fifth")
                << true << words << words + u"more "_s.repeated(9) << "look" << true;
        QTest::newRow("on screen, filled by its script")
                << true << u"Loading"_s << words << "look" << true;
        QTest::newRow("on screen, grown by a fifth")
                << true << words << words + u"more "_s.repeated(8) << "look" << false;
        QTest::newRow("on screen, short page grown by a few characters")
                << true << u"Hello words"_s << u"Hello words, and some more"_s << "look" << false;
        QTest::newRow("on screen, changed a little")
                << true << words << words.left(190) + u"other text"_s << "look" << false;
        QTest::newRow("on screen, same text") << true << words << words << "look" << false;
        QTest::newRow("left for another node, changed a little")
                << true << words << words + u"end"_s << "select" << true;
        QTest::newRow("left by a link, changed a little")
                << true << words << words + u"end"_s << "link" << true;
        QTest::newRow("parked, left by a link, changed a little")
                << true << words << words + u"end"_s << "parked link" << true;
        QTest::newRow("left, same text") << true << words << words << "select" << false;
        QTest::newRow("left, blank by then") << true << words << u" \n "_s << "select" << false;
        QTest::newRow("loaded again, blank") << true << words << QString() << "load" << false;
        QTest::newRow("loaded again, changed a little")
                << true << words << words + u"end"_s << "load" << true;
        QTest::newRow("loaded again, same text") << true << words << words << "load" << false;
        QTest::newRow("texts not kept")
                << false << words << words + u"more "_s.repeated(9) << "select" << false;
    }
    void pageTextAgain()
    {
        QFETCH(bool, keep);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, how);
        QFETCH(bool, again);
        m_recorder->SetKeepPageTexts(keep);
        const bool parked = how.startsWith(u"parked");
        TWebFrame *frame = parked ? parkOn(m_known) : showOn(m_known);
        FakeBrowserControl *web = webOf(frame);
        QSignalSpy texts(m_recorder, &TPageRecorder::pageTextArrived);
        web->pageText = before;
        web->finishLoad(true);
        // Only the page on screen is looked at.
        QCOMPARE(m_recorder->LooksAtScreen(), keep && !parked);

        web->pageText = after;
        if (how == u"look") {
            // The second look finds nothing new either way.
            const int asked = web->plainTextCalls;
            QTRY_VERIFY(web->plainTextCalls >= asked + 2);
        } else if (how == u"select") {
            // Another node's page comes on screen; this one is left twice.
            keeper()->Place(m_held->WebFrame());
            keeper()->Show(m_held);
            keeper()->Show(m_known);
            keeper()->Show(m_held);
            // The page on screen now has no text to give: no look at it.
            QVERIFY(!m_recorder->LooksAtScreen());
        } else if (how.endsWith(u"link")) {
            QVERIFY(web->load(u"http://h/next"_s));
            QVERIFY(keeper()->HolderOf(frame) != m_known);
        } else {
            web->finishLoad(true);
            web->finishLoad(true);
        }

        QStringList expected;
        if (keep)
            expected.append(before);
        if (again)
            expected.append(after);
        QStringList sent;
        for (const QList<QVariant> &text : std::as_const(texts)) {
            QCOMPARE(text.at(0).toULongLong(), m_known->Id());
            sent.append(text.at(1).toString());
        }
        QCOMPARE(sent, expected);
        if (!keep)
            QCOMPARE(web->plainTextCalls, 0);
    }

    // The text follows the document: a page that moves within it (a
    // single-page application's pushState) is the new node's page, a new
    // document has nothing to give until its load has ended well.
    void pageTextFollowsTheDocument()
    {
        m_recorder->SetKeepPageTexts(true);
        TWebFrame *frame = showOn(m_known);
        FakeBrowserControl *web = webOf(frame);
        web->pageText = u"First view"_s;
        web->finishLoad(true);
        QSignalSpy texts(m_recorder, &TPageRecorder::pageTextArrived);

        QVERIFY(web->moveWithin(u"http://h/known/second"_s));
        TWebTreeNode *second = keeper()->HolderOf(frame);
        QVERIFY(second && second != m_known);
        QVERIFY(m_recorder->LooksAtScreen());
        web->pageText = u"Second view"_s;
        QTRY_COMPARE(texts.size(), 1);
        QCOMPARE(texts.at(0).at(0).toULongLong(), second->Id());
        QCOMPARE(texts.at(0).at(1).toString(), u"Second view"_s);

        QVERIFY(web->load(u"http://h/other"_s));
        TWebTreeNode *other = keeper()->HolderOf(frame);
        QVERIFY(other && other != second);
        web->pageText = u"Other page"_s;
        QVERIFY(!m_recorder->LooksAtScreen());
        QCOMPARE(texts.size(), 1);
        web->finishLoad(true);
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.at(1).at(0).toULongLong(), other->Id());
        QVERIFY(m_recorder->LooksAtScreen());
    }

    // A text asked for when the page is left comes later: it is the node's
    // only while the instance still shows the document that was left.
    void leftTextComesLate_data()
    {
        QTest::addColumn<bool>("committedFirst");
        QTest::newRow("before the next page commits") << false;
        QTest::newRow("after the next page commits") << true;
    }
    void leftTextComesLate()
    {
        QFETCH(bool, committedFirst);
        m_recorder->SetKeepPageTexts(true);
        TWebFrame *frame = showOn(m_known);
        FakeBrowserControl *web = webOf(frame);
        web->pageText = u"Old page"_s;
        web->finishLoad(true);
        QSignalSpy texts(m_recorder, &TPageRecorder::pageTextArrived);
        web->pageText = u"Old page, filled in"_s;
        web->deferText = true;
        QVERIFY(web->beforeNavigate(u"http://h/next"_s));
        QVERIFY(keeper()->HolderOf(frame) != m_known);
        if (committedFirst)
            web->complete(u"http://h/next"_s);
        web->answerText();
        QCOMPARE(texts.size(), committedFirst ? 0 : 1);
        if (!committedFirst) {
            QCOMPARE(texts.at(0).at(0).toULongLong(), m_known->Id());
            QCOMPARE(texts.at(0).at(1).toString(), u"Old page, filled in"_s);
        }
    }

private:
    TInstanceKeeper *keeper() const { return m_recorder->Keeper(); }
    // A parked instance on the node, its page loaded.
    TWebFrame *parkOn(TWebTreeNode *node)
    {
        TWebFrame *frame = keeper()->NewFrame();
        frame->NavigateUntracked(node->URL());
        keeper()->Hand(frame, node, false);
        return frame;
    }
    // The node's page on screen, in a new instance.
    TWebFrame *showOn(TWebTreeNode *node)
    {
        TWebFrame *frame = keeper()->NewFrame();
        frame->NavigateUntracked(node->URL());
        keeper()->Adopt(node, frame);
        return frame;
    }

    TNodeModel *m_nodes = nullptr;
    QWidget *m_area = nullptr;
    TPageRecorder *m_recorder = nullptr;
    TWebTreeNode *m_page = nullptr;
    TWebTreeNode *m_known = nullptr;
    TWebTreeNode *m_held = nullptr;
};

QTEST_MAIN(TestPageRecorder)
#include "tst_pagerecorder.moc"
