/*
 * Checks how web frames are listed, how a widget is traced back to its frame, and which keys a
 * widget inside a page claims. Frames are built on a fake browser control, whose factory is
 * installed once before the first test. A new fix object exists around each test function and each
 * data row, while the frame list is reached through static calls and so is shared by them.
 */
#include "support/fakebrowsercontrol.h"
#include "web/webframe.h"
#include "web/webframefix.h"

#include <QKeyEvent>

#include <QTest>

#include <memory>

class TestWebFrameFix : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TWebFrame::ControlFactory = FakeBrowserControl::factory(); }
    void init() { m_fix = std::make_unique<TWebFrameFix>(); }
    void cleanup() { m_fix.reset(); }

    void framesRegisterForTheirLifetime()
    {
        // A frame left behind by another test would show up here, since the list belongs to no
        // object.
        QVERIFY(TWebFrameFix::Frames().isEmpty());
        auto *a = new TWebFrame(nullptr);
        auto *b = new TWebFrame(nullptr);
        auto *c = new TWebFrame(nullptr);
        // The comparison is sensitive to order: frames are listed as they were created, and
        // deleting the middle one must keep the others in place.
        QCOMPARE(TWebFrameFix::Frames(), QList<TWebFrame *>({a, b, c}));
        delete b;
        QCOMPARE(TWebFrameFix::Frames(), QList<TWebFrame *>({a, c}));
        // Unknown frames change nothing.
        TWebFrameFix::RemoveFrame(b);
        TWebFrameFix::RemoveFrame(nullptr);
        QCOMPARE(TWebFrameFix::Frames(), QList<TWebFrame *>({a, c}));
        delete a;
        delete c;
        QVERIFY(TWebFrameFix::Frames().isEmpty());
        // The list is already empty here, so this covers a removal with nothing left to find.
        TWebFrameFix::RemoveFrame(a);
        QVERIFY(TWebFrameFix::Frames().isEmpty());
    }

    void frameOf()
    {
        TWebFrame frame(nullptr);
        // The parent owns this widget, so it needs no delete.
        auto *inner = new QWidget(frame.Web1());
        QWidget outside;
        QCOMPARE(TWebFrameFix::FrameOf(inner), &frame);
        // The control itself counts as inside its frame, not just its children.
        QCOMPARE(TWebFrameFix::FrameOf(frame.Web1()), &frame);
        QCOMPARE(TWebFrameFix::FrameOf(&outside), nullptr);
    }

    // Which keys a widget inside a page claims ahead of the window's shortcuts.
    void shortcutOverride_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("inPage");
        QTest::addColumn<bool>("claimed");
        QTest::newRow("tab") << int(Qt::Key_Tab) << 0 << true << true;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << true << true;
        QTest::newRow("delete") << int(Qt::Key_Delete) << 0 << true << true;
        QTest::newRow("arrow") << int(Qt::Key_Left) << 0 << true << true;
        QTest::newRow("ctrl+t stays a shortcut") << int(Qt::Key_T) << int(Qt::ControlModifier) << true << false;
        QTest::newRow("letter a") << int(Qt::Key_A) << 0 << true << false;
        QTest::newRow("f5") << int(Qt::Key_F5) << 0 << true << false;
        QTest::newRow("shift+f11") << int(Qt::Key_F11) << int(Qt::ShiftModifier) << true << false;
        QTest::newRow("ctrl+f9") << int(Qt::Key_F9) << int(Qt::ControlModifier) << true << false;
        // Same key as the "delete" row with only the target changed, so the claim must depend on
        // the page.
        QTest::newRow("delete outside pages") << int(Qt::Key_Delete) << 0 << false << false;
    }
    void shortcutOverride()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, inPage);
        QFETCH(bool, claimed);
        TWebFrame frame(nullptr);
        QWidget outside;
        QWidget *target = inPage ? static_cast<QWidget *>(frame.Web1()) : &outside;
        QKeyEvent event(QEvent::ShortcutOverride, key, Qt::KeyboardModifiers(modifiers));
        // A new event starts out accepted; without this, unclaimed keys could pass for claimed
        // ones.
        event.ignore();
        // Delivery is synchronous, so the result can be read right after.
        QCoreApplication::sendEvent(target, &event);
        QCOMPARE(event.isAccepted(), claimed);
    }

private:
    std::unique_ptr<TWebFrameFix> m_fix;
};

QTEST_MAIN(TestWebFrameFix)
#include "tst_webframefix.moc"
