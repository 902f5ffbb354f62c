#include "support/fakebrowsercontrol.h"
#include "support/recordingdisplay.h"
#include "web/webframe.h"

#include <QStackedLayout>
#include <QTest>

#include <memory>

using Lifecycle = TBrowserControl::Lifecycle;
Q_DECLARE_METATYPE(TPageActivity)

// Two browser instances stacked as a window stacks them: the one in front
// is on screen, the other parked.
class TestParkedFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TWebFrame::ControlFactory = FakeBrowserControl::factory();
        TWebFrame::ParkGraceMs = 50;
    }
    void init()
    {
        m_host = std::make_unique<QWidget>();
        m_stack = new QStackedLayout(m_host.get());
        for (TWebFrame *&frame : m_frames) {
            frame = new TWebFrame(m_host.get());
            frame->SetWebDisplay(&m_display);
            m_stack->addWidget(frame);
        }
        m_stack->setCurrentWidget(m_frames[0]);
        m_host->show();
    }
    void cleanup() { m_host.reset(); }

    void parkedFreezesOnceIdle_data();
    void parkedFreezesOnceIdle();
    void activeBeforeShown();

private:
    FakeBrowserControl *web(int i) { return static_cast<FakeBrowserControl *>(m_frames[i]->Web1()); }

    RecordingDisplay m_display;
    std::unique_ptr<QWidget> m_host;
    QStackedLayout *m_stack = nullptr;
    TWebFrame *m_frames[2] = {};
};

void TestParkedFrame::parkedFreezesOnceIdle_data()
{
    QTest::addColumn<TPageActivity>("activity");
    QTest::addColumn<bool>("freezesAtOnce");

    auto with = [](auto member) {
        TPageActivity a;
        a.*member = true;
        return a;
    };
    QTest::newRow("idle") << TPageActivity{} << true;
    // Typed form input is kept in the live page; frozen it is kept exactly.
    QTest::newRow("form input") << with(&TPageActivity::formInput) << true;
    QTest::newRow("loading") << with(&TPageActivity::loading) << false;
    QTest::newRow("audible") << with(&TPageActivity::audible) << false;
    QTest::newRow("capturing") << with(&TPageActivity::capturing) << false;
}

void TestParkedFrame::parkedFreezesOnceIdle()
{
    QFETCH(TPageActivity, activity);
    QFETCH(bool, freezesAtOnce);

    web(0)->setActivity(activity);
    m_stack->setCurrentWidget(m_frames[1]);
    // The page just left runs on for its grace.
    QCOMPARE(web(0)->lifecycle(), Lifecycle::Active);
    QVERIFY(!m_frames[0]->Resting());
    QTRY_VERIFY(m_frames[0]->Resting());
    QCOMPARE(web(0)->lifecycle() == Lifecycle::Frozen, freezesAtOnce);
    // The page on screen never rests.
    QCOMPARE(web(1)->lifecycle(), Lifecycle::Active);
    // A busy page rests as soon as it has finished.
    web(0)->setActivity({});
    QCOMPARE(web(0)->lifecycle(), Lifecycle::Frozen);
}

void TestParkedFrame::activeBeforeShown()
{
    m_stack->setCurrentWidget(m_frames[1]);
    QTRY_COMPARE(web(0)->lifecycle(), Lifecycle::Frozen);

    // What the page is when its frame is shown.
    class ShowWatcher : public QObject
    {
    public:
        FakeBrowserControl *web = nullptr;
        QList<Lifecycle> atShow;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Show)
                atShow.append(web->lifecycle());
            return false;
        }
    } watcher;
    watcher.web = web(0);
    m_frames[0]->installEventFilter(&watcher);
    m_stack->setCurrentWidget(m_frames[0]);
    QCOMPARE(watcher.atShow, QList<Lifecycle>{ Lifecycle::Active });
    // Shown, it stays awake however long it is idle; the other one rests.
    QTRY_COMPARE(web(1)->lifecycle(), Lifecycle::Frozen);
    QCOMPARE(web(0)->lifecycle(), Lifecycle::Active);
    m_frames[0]->removeEventFilter(&watcher);
}

QTEST_MAIN(TestParkedFrame)
#include "tst_parkedframe.moc"
