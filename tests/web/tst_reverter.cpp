// The hidden redirector of new windows, on the fake control: it hands the
// new window's first address back to the instance that asked, loads nothing,
// and frees itself after the event.

#include "base/vldata.h"
#include "support/fakebrowsercontrol.h"
#include "support/recordingdisplay.h"
#include "web/reverter.h"
#include "web/webframe.h"

#include <QPointer>
#include <QTest>

#include <memory>

class TestReverter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TWebFrame::ControlFactory = FakeBrowserControl::factory();
        SetModifierSource([] { return Qt::KeyboardModifiers(); });
    }
    void init()
    {
        m_display.calls.clear();
        m_source = std::make_unique<TWebFrame>(nullptr);
        m_source->SetWebDisplay(&m_display);
    }
    void cleanup()
    {
        m_source.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(TfrmReverter::LiveCount(), 0);
    }

    void form()
    {
        QPointer<TfrmReverter> reverter = new TfrmReverter(m_source.get(), true);
        QCOMPARE(reverter->objectName(), QStringLiteral("frmReverter"));
        QCOMPARE(reverter->size(), QSize(200, 100));
        QVERIFY(!reverter->isVisible());
        QVERIFY(!reverter->parentWidget());
        // Its own page gets no new windows.
        auto *web = static_cast<FakeBrowserControl *>(reverter->Web1());
        QVERIFY(!web->newWindow());
        QVERIFY(!web->newWindow(nullptr, true));
        QCOMPARE(TfrmReverter::LiveCount(), 1);
        delete reverter;
    }

    // Only the first navigation is captured; nothing is ever loaded.
    void capturesOnce_data()
    {
        QTest::addColumn<bool>("preRead");
        QTest::addColumn<bool>("topLevel");
        QTest::newRow("pre-read") << true << true;
        QTest::newRow("navigation") << false << true;
        QTest::newRow("first event is a sub-frame's") << true << false;
    }
    void capturesOnce()
    {
        QFETCH(bool, preRead);
        QFETCH(bool, topLevel);
        QPointer<TfrmReverter> reverter = new TfrmReverter(m_source.get(), preRead);
        auto *web = static_cast<FakeBrowserControl *>(reverter->Web1());
        QVERIFY(!web->beforeNavigate(QStringLiteral("http://h/first"), topLevel));
        QVERIFY(!web->beforeNavigate(QStringLiteral("http://h/second")));
        auto *source = static_cast<FakeBrowserControl *>(m_source->Web1());
        QCOMPARE(m_display.calls, preRead ? QStringList("PreRead:http://h/first") : QStringList());
        QCOMPARE(source->navigations, preRead ? QStringList() : QStringList("http://h/first"));
        // Freed after the event, not inside it.
        QVERIFY(reverter);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!reverter);
    }

    // The instance that asked is gone (its node deleted, its window closed)
    // before the new window navigates: the address goes nowhere.
    void sourceGone_data()
    {
        QTest::addColumn<bool>("preRead");
        QTest::addColumn<bool>("deleted"); // else released, deletion pending
        QTest::newRow("pre-read, deleted") << true << true;
        QTest::newRow("navigation, deleted") << false << true;
        QTest::newRow("pre-read, released") << true << false;
        QTest::newRow("navigation, released") << false << false;
    }
    void sourceGone()
    {
        QFETCH(bool, preRead);
        QFETCH(bool, deleted);
        QPointer<TfrmReverter> reverter = new TfrmReverter(m_source.get(), preRead);
        auto *source = static_cast<FakeBrowserControl *>(m_source->Web1());
        int sourceNavigations = 0;
        if (deleted) {
            m_source.reset();
        } else {
            m_source.release()->Release();
            sourceNavigations = int(source->navigations.size());
        }
        auto *web = static_cast<FakeBrowserControl *>(reverter->Web1());
        QVERIFY(!web->beforeNavigate(QStringLiteral("http://h/late")));
        QVERIFY(m_display.calls.isEmpty());
        if (!deleted)
            QCOMPARE(int(source->navigations.size()), sourceNavigations);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!reverter);
    }

private:
    RecordingDisplay m_display;
    std::unique_ptr<TWebFrame> m_source;
};

QTEST_MAIN(TestReverter)
#include "tst_reverter.moc"
