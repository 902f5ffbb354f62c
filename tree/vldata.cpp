/*
 * Answers modifier-key queries from one shared state and ends the event loop once the count of
 * open windows drops back to zero.
 */
#include "tree/vldata.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

namespace {
std::function<Qt::KeyboardModifiers()> s_modifierSource;
bool s_altLatch = false;
int s_windowCount = 0;

Qt::KeyboardModifiers currentModifiers()
{
    if (s_modifierSource)
        return s_modifierSource();
    // With no active window no key counts as held, not even a latched Alt; a source that was set
    // bypasses both this check and the latch.
    if (!QApplication::activeWindow())
        return {};
    Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    if (s_altLatch)
        mods |= Qt::AltModifier;
    return mods;
}
} // namespace

bool CtrlDown() { return currentModifiers().testFlag(Qt::ControlModifier); }
bool ShiftDown() { return currentModifiers().testFlag(Qt::ShiftModifier); }
bool AltDown() { return currentModifiers().testFlag(Qt::AltModifier); }

void SetModifierSource(std::function<Qt::KeyboardModifiers()> source) { s_modifierSource = std::move(source); }
void SetAltLatch(bool held) { s_altLatch = held; }

int WindowCount() { return s_windowCount; }
void IncWindowCount() { ++s_windowCount; }

void DecWindowCount()
{
    // A surplus call at 0 does nothing, so the count never goes negative and no second exit is
    // queued.
    if (s_windowCount == 0)
        return;
    if (--s_windowCount == 0) {
        // Queued, so the window being destroyed finishes first.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    }
}
