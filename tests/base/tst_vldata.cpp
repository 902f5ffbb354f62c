// The modifier tests: Ctrl, Shift and Alt as the program sees them while it
// handles an input event, X's way of reporting a modifier's own release
// included.

#include "support/xkeys.h"
#include "base/vldata.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

namespace {

// One input event, written as "press:Control", "release:T+Control",
// "click:+Shift", "deactivate".
struct Step
{
    QEvent::Type type;
    int key = 0;
    Qt::KeyboardModifiers modifiers;
};

Step parse(const QString &text)
{
    const QString kind = text.section(u':', 0, 0);
    const QString rest = text.section(u':', 1);
    const QStringList parts = rest.split(u'+');
    Step step{QEvent::None, 0, {}};
    static const QHash<QString, int> keys{{u"Control"_qs, Qt::Key_Control}, {u"Shift"_qs, Qt::Key_Shift},
                                          {u"Alt"_qs, Qt::Key_Alt}, {u"T"_qs, Qt::Key_T},
                                          {u"Return"_qs, Qt::Key_Return}};
    static const QHash<QString, Qt::KeyboardModifier> mods{{u"Control"_qs, Qt::ControlModifier},
                                                           {u"Shift"_qs, Qt::ShiftModifier},
                                                           {u"Alt"_qs, Qt::AltModifier}};
    if (!parts.isEmpty())
        step.key = keys.value(parts.first());
    for (int i = 1; i < parts.size(); ++i)
        step.modifiers |= mods.value(parts.at(i));
    if (kind == u"press")
        step.type = QEvent::KeyPress;
    else if (kind == u"release")
        step.type = QEvent::KeyRelease;
    else if (kind == u"click")
        step.type = QEvent::MouseButtonPress;
    else if (kind == u"deactivate")
        step.type = QEvent::ApplicationDeactivate;
    return step;
}

Qt::KeyboardModifiers run(const QStringList &steps)
{
    Qt::KeyboardModifiers held;
    for (const QString &text : steps) {
        const Step step = parse(text);
        if (step.type == QEvent::KeyPress || step.type == QEvent::KeyRelease) {
            QKeyEvent event(step.type, step.key, step.modifiers);
            held = TrackModifiers(held, event);
        } else if (step.type == QEvent::MouseButtonPress) {
            QMouseEvent event(step.type, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                              step.modifiers);
            held = TrackModifiers(held, event);
        } else {
            QEvent event(step.type);
            held = TrackModifiers(held, event);
        }
    }
    return held;
}

} // namespace

class TestVlData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trackModifiers_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<Qt::KeyboardModifiers>("held");
        const Qt::KeyboardModifiers none;
        // X reports a key's event with the modifiers from before it: Ctrl's
        // own press carries no Ctrl, its release still carries it.
        QTest::newRow("ctrl pressed") << QStringList{u"press:Control"_qs} << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("ctrl+t, ctrl released")
            << QStringList{u"press:Control"_qs, u"press:T+Control"_qs, u"release:T+Control"_qs,
                           u"release:Control+Control"_qs}
            << none;
        QTest::newRow("ctrl+enter, ctrl released")
            << QStringList{u"press:Control"_qs, u"press:Return+Control"_qs, u"release:Return+Control"_qs,
                           u"release:Control+Control"_qs}
            << none;
        QTest::newRow("shift released")
            << QStringList{u"press:Shift"_qs, u"release:Shift+Shift"_qs} << none;
        QTest::newRow("shift held, ctrl released")
            << QStringList{u"press:Shift"_qs, u"press:Control+Shift"_qs, u"release:Control+Control+Shift"_qs}
            << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("alt released") << QStringList{u"press:Alt"_qs, u"release:Alt+Alt"_qs} << none;
        // A click states Ctrl and Shift as they are at the click.
        QTest::newRow("ctrl-click") << QStringList{u"click:+Control"_qs} << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("plain click after ctrl-click")
            << QStringList{u"click:+Control"_qs, u"click:"_qs} << none;
        // A click on a page arrives with its Alt removed: it keeps Alt.
        QTest::newRow("alt held over a click") << QStringList{u"press:Alt"_qs, u"click:"_qs}
                                               << Qt::KeyboardModifiers(Qt::AltModifier);
        QTest::newRow("another key states them")
            << QStringList{u"press:Control"_qs, u"press:T"_qs} << none;
        QTest::newRow("focus lost") << QStringList{u"press:Control"_qs, u"press:Shift+Control"_qs, u"deactivate"_qs}
                                    << none;
    }
    void trackModifiers()
    {
        QFETCH(QStringList, steps);
        QFETCH(Qt::KeyboardModifiers, held);
        QCOMPARE(run(steps), held);
    }

    // Through the application: after a Ctrl+T typed as X delivers it, Ctrl
    // is up once its key is released, with no input after it.
    void ctrlUpAfterItsRelease()
    {
        InstallModifierTracker();
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(!CtrlDown());
        sendXKey(&window, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
        QVERIFY(CtrlDown());
        sendXKey(&window, QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier);
        sendXKey(&window, QEvent::KeyRelease, Qt::Key_T, Qt::ControlModifier);
        QVERIFY(CtrlDown());
        sendXKey(&window, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
        QVERIFY(!CtrlDown());
        QVERIFY(!ShiftDown());

        // Only while the program has an active window.
        sendXKey(&window, QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
        QVERIFY(ShiftDown());
        window.hide();
        QTRY_VERIFY(!QApplication::activeWindow());
        QVERIFY(!ShiftDown());
    }
};

QTEST_MAIN(TestVlData)
#include "tst_vldata.moc"
