/*
 * Holds process-wide state: the modifier keys held, the program directory and the number of main
 * windows. Once the tracker is installed, the events it filters go through TrackModifiers, which
 * works out the new s_held from the old one; CtrlDown, ShiftDown and AltDown read the result
 * through currentModifiers. The window count is separate and ends the event loop when it drops to
 * 0.
 */
#include "base/vldata.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace {
std::function<Qt::KeyboardModifiers()> s_modifierSource;
Qt::KeyboardModifiers s_held;
bool s_trackerInstalled = false;
int s_windowCount = 0;
QString s_programDir;

constexpr Qt::KeyboardModifiers Tracked = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;

Qt::KeyboardModifier modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return Qt::AltModifier;
    default:
        return Qt::NoModifier;
    }
}

// Only watches, and lets the events go on to their targets. Seeing one event again on its way up
// through parent widgets does no harm, as applying it twice gives the same state.
class TModifierTracker : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        s_held = TrackModifiers(s_held, *event);
        return QObject::eventFilter(watched, event);
    }
};

// A source set by SetModifierSource wins even over the active window test. Without the tracker
// Qt's own state serves, joined by an Alt latched in s_held.
Qt::KeyboardModifiers currentModifiers()
{
    if (s_modifierSource)
        return s_modifierSource();
    if (!QApplication::activeWindow())
        return {};
    if (!s_trackerInstalled)
        return QGuiApplication::keyboardModifiers() | (s_held & Qt::AltModifier);
    return s_held;
}
} // namespace

Qt::KeyboardModifiers TrackModifiers(Qt::KeyboardModifiers held, const QEvent &event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto &key = static_cast<const QKeyEvent &>(event);
        const Qt::KeyboardModifier own = modifierOfKey(key.key());
        // Releasing Ctrl while Ctrl and Shift are held leaves Shift, whatever modifiers the event
        // itself reports.
        if (own != Qt::NoModifier) {
            held.setFlag(own, event.type() == QEvent::KeyPress);
            return held;
        }
        return key.modifiers() & Tracked;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: {
        const Qt::KeyboardModifiers mods = static_cast<const QInputEvent &>(event).modifiers();
        const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        // Ctrl and Shift are replaced, Alt is only added: with Ctrl and Alt held, a click that
        // reports Shift gives Shift and Alt.
        return (held & ~ctrlShift) | (mods & ctrlShift) | (mods & Qt::AltModifier);
    }
    case QEvent::ApplicationDeactivate:
        // Keys released while another program has the focus are never seen.
        return {};
    default:
        return held;
    }
}

void InstallModifierTracker()
{
    // Without an application object the flag stays false, so a later call can still install the
    // filter.
    if (s_trackerInstalled || !qApp)
        return;
    qApp->installEventFilter(new TModifierTracker(qApp));
    s_trackerInstalled = true;
}

bool CtrlDown() { return currentModifiers().testFlag(Qt::ControlModifier); }
bool ShiftDown() { return currentModifiers().testFlag(Qt::ShiftModifier); }
bool AltDown() { return currentModifiers().testFlag(Qt::AltModifier); }

void SetModifierSource(std::function<Qt::KeyboardModifiers()> source) { s_modifierSource = std::move(source); }
// With the tracker installed, an Alt release, another key's event without Alt or a deactivation
// also clears the latch; a mouse event does not.
void SetAltLatch(bool held) { s_held.setFlag(Qt::AltModifier, held); }

QString ProgramDir() { return s_programDir.isEmpty() ? QCoreApplication::applicationDirPath() : s_programDir; }
void SetProgramDir(const QString &dir) { s_programDir = dir; }

int WindowCount() { return s_windowCount; }
void IncWindowCount() { ++s_windowCount; }

void DecWindowCount()
{
    if (s_windowCount == 0)
        return;
    // The exit is not taken back if another window is counted before the timer fires.
    if (--s_windowCount == 0) {
        // Queued, so the window being destroyed finishes first.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    }
}
