// Zoom steps, the texts of zoom, downloads and find results, and the window's
// zoom and find bar on the fake control.

#include "shell/findbar.h"
#include "shell/mainwin.h"
#include "shell/pagetools.h"
#include "support/windowfixture.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks the functions that work out zoom steps and label texts against fixed values, then
// triggers a window's actions and compares what the fake control recorded with what the labels
// show. A new window with one instance is opened for each test function and each data row, and
// closed after it, so no zoom or search carries over. The two instance tests hold on to the first
// page's frame or control while another takes the screen, then check both sides of the switch. The
// metatype declaration lets a whole report be a column of a data table.
Q_DECLARE_METATYPE(TDownloadReport)

namespace {
// Name and path are fixed so that the expected texts can be written out; a total of -1 means the
// size is not known.
TDownloadReport report(TDownloadReport::State state, qint64 received, qint64 total, const QString &error = {})
{
    TDownloadReport r;
    r.state = state;
    r.fileName = u"file.zip"_s;
    r.path = u"/home/u/file.zip"_s;
    r.receivedBytes = received;
    r.totalBytes = total;
    r.error = error;
    return r;
}
} // namespace

class TestPageTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The tests read CurrentNode() straight after DisplayNavigate(), so a navigation has to be
        // complete when the call returns.
        TWindowFixture::UseFakeControl(TWindowFixture::Navigation::Synchronous);
    }
    void init()
    {
        m_win = m_fx.Open();
        // downloadText() uses ActiveWebFrame() without navigating first, so an instance must exist
        // before the test body starts.
        m_win->Keeper()->NewInstance(false);
    }
    void cleanup() { m_fx.Close(); }

    void nextZoomFactor_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("expected");
        QTest::newRow("in from 100 %") << 1.0 << 1 << 1.1;
        QTest::newRow("twice in from 100 %") << 1.0 << 2 << 1.25;
        QTest::newRow("out from 100 %") << 1.0 << -1 << 0.9;
        // A factor between two steps moves to its neighbour in the direction asked: 1.2 lies
        // between 1.1 and 1.25, so in gives 1.25 and out gives 1.1.
        QTest::newRow("in between steps") << 1.2 << 1 << 1.25;
        QTest::newRow("out between steps") << 1.2 << -1 << 1.1;
        // One step in has to get to 0.75, not stop at a value that differs from 0.6667 only by
        // rounding.
        QTest::newRow("rounded factor") << 0.6667 << 1 << 0.75;
        QTest::newRow("stops at 500 %") << 5.0 << 1 << 5.0;
        QTest::newRow("stops at 25 %") << 0.25 << -1 << 0.25;
        // From above the range, one step out lands on the last step, 5.0, not on the one below it.
        QTest::newRow("beyond the last step") << 7.0 << -1 << 5.0;
        // Zero steps means 100 %, whatever the current factor.
        QTest::newRow("reset") << 2.5 << 0 << 1.0;
    }
    void nextZoomFactor()
    {
        QFETCH(double, current);
        QFETCH(int, steps);
        QFETCH(double, expected);
        QCOMPARE(NextZoomFactor(current, steps), expected);
    }

    void texts()
    {
        // At 100 % there is no text, and the window hides its zoom label.
        QCOMPARE(ZoomText(1.0), QString());
        QCOMPARE(ZoomText(1.25), u"Zoom 125%"_s);
        QCOMPARE(ZoomText(0.33), u"Zoom 33%"_s);
        QCOMPARE(FindResultText(3, 12), u"3 of 12"_s);
        QCOMPARE(FindResultText(0, 0), u"No matches"_s);
    }

    void downloadText_data()
    {
        QTest::addColumn<TDownloadReport>("report");
        QTest::addColumn<QString>("text");
        // 250 of 1000 bytes is 25%.
        QTest::newRow("size known") << report(TDownloadReport::Running, 250, 1000)
                                    << u"Downloading file.zip: 25%"_s;
        QTest::newRow("size unknown") << report(TDownloadReport::Running, 4096, -1)
                                      << u"Downloading file.zip: 4096 bytes"_s;
        QTest::newRow("finished") << report(TDownloadReport::Finished, 1000, 1000)
                                  << u"Downloaded file.zip to /home/u/file.zip"_s;
        QTest::newRow("failed") << report(TDownloadReport::Failed, 10, 1000, u"Network error"_s)
                                << u"Download of file.zip failed: Network error"_s;
        // With an empty error the colon goes too.
        QTest::newRow("failed without reason") << report(TDownloadReport::Failed, 10, 1000)
                                               << u"Download of file.zip failed"_s;
    }
    void downloadText()
    {
        QFETCH(TDownloadReport, report);
        QFETCH(QString, text);
        QCOMPARE(DownloadText(report), text);
        // A control's report reaches the window's status bar.
        Q_EMIT m_win->ActiveWebFrame()->Web1()->downloadChanged(report);
        // Read without waiting, so the label must be updated before the emit returns.
        QCOMPARE(Probe::Child<QLabel>(m_win, u"StatusDownload"_s)->text(), text);
    }

    // The zoom belongs to the instance: a parked instance keeps it, and the
    // status bar shows the zoom of the instance on screen.
    void zoomFollowsInstance()
    {
        QVERIFY(m_fx.Show()); // a is picked again with a click
        Probe::Display(m_win)->DisplayNavigate(u"x://a"_s);
        TWebTreeNode *a = m_win->CurrentNode();
        TWebFrame *first = a->WebFrame();
        Probe::Action(m_win, u"aZoomIn"_s)->trigger();
        Probe::Action(m_win, u"aZoomIn"_s)->trigger();
        // Two steps from 1.0: first 1.1, then 1.25.
        QCOMPARE(WebOf(first)->zoom, 1.25);
        QCOMPARE(Probe::Child<QLabel>(m_win, u"StatusZoom"_s)->text(), u"Zoom 125%"_s);
        QVERIFY(!Probe::Child<QLabel>(m_win, u"StatusZoom"_s)->isHidden());

        Probe::Action(m_win, u"aNewBrowser"_s)->trigger(); // a's instance is parked now
        QVERIFY(WebOf(m_win->ActiveWebFrame())->load(u"x://b"_s));
        QVERIFY(m_win->ActiveWebFrame() != first);
        QTRY_VERIFY(Probe::Child<QLabel>(m_win, u"StatusZoom"_s)->isHidden());
        QCOMPARE(WebOf(first)->zoom, 1.25);
        // The new instance starts from its own 1.0 and so goes to 0.9; had it shared the first
        // one's 1.25, a step out would give 1.1.
        Probe::Action(m_win, u"aZoomOut"_s)->trigger();
        QCOMPARE(WebOf(m_win->ActiveWebFrame())->zoom, 0.9);
        QCOMPARE(Probe::Child<QLabel>(m_win, u"StatusZoom"_s)->text(), u"Zoom 90%"_s);

        QVERIFY(Probe::SelectNode(m_win, a));
        // Picking the node brings back the very frame that was parked, which is why its zoom is
        // still there.
        QCOMPARE(m_win->ActiveWebFrame(), first);
        QTRY_COMPARE(Probe::Child<QLabel>(m_win, u"StatusZoom"_s)->text(), u"Zoom 125%"_s);
        Probe::Action(m_win, u"aZoomReset"_s)->trigger();
        QCOMPARE(WebOf(first)->zoom, 1.0);
        QVERIFY(Probe::Child<QLabel>(m_win, u"StatusZoom"_s)->isHidden());
    }

    // Switching nodes keeps the find bar open: the highlights leave the page
    // that goes behind, and the page now on screen is searched.
    void findFollowsInstance()
    {
        Probe::Display(m_win)->DisplayNavigate(u"x://a"_s);
        TWebTreeNode *a = m_win->CurrentNode();
        FakeBrowserControl *first = WebOf(a->WebFrame());
        // Set before the search is typed: "word" occurs twice in it, the second time inside
        // "words", hence "1 of 2".
        first->pageText = u"one word, two words"_s;
        Probe::Action(m_win, u"aFind"_s)->trigger();
        QVERIFY(!Probe::Child<TFindBar>(m_win, u"FindBar"_s)->isHidden());
        QTest::keyClicks(Probe::Child<TFindBar>(m_win, u"FindBar"_s)->FindText, u"word"_s);
        QCOMPARE(Probe::Child<TFindBar>(m_win, u"FindBar"_s)->FindCount->text(), u"1 of 2"_s);

        Probe::Action(m_win, u"aNewBrowser"_s)->trigger();
        FakeBrowserControl *second = WebOf(m_win->ActiveWebFrame());
        QVERIFY(second != first);
        // The second control was given no page text, so the same word finds nothing there.
        QTRY_COMPARE(Probe::Child<TFindBar>(m_win, u"FindBar"_s)->FindCount->text(), u"No matches"_s);
        // An empty search text shows that the search was ended on the page left behind.
        QCOMPARE(first->findTextSearched, QString());
        QCOMPARE(second->findTextSearched, u"word"_s);
        QVERIFY(!Probe::Child<TFindBar>(m_win, u"FindBar"_s)->isHidden());

        QTest::keyClick(Probe::Child<TFindBar>(m_win, u"FindBar"_s)->FindText, Qt::Key_Escape);
        QVERIFY(Probe::Child<TFindBar>(m_win, u"FindBar"_s)->isHidden());
        // Escape must end the search on the page as well as hide the bar.
        QCOMPARE(second->findTextSearched, QString());
    }

private:
    TWindowFixture m_fx;
    // Set again by init() for every row; the _data functions run before init() and must not use
    // it.
    TMainWin *m_win = nullptr;
};

QTEST_MAIN(TestPageTools)
#include "tst_pagetools.moc"
