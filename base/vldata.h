#pragma once

#include <QString>
#include <Qt>

#include <functional>

class QEvent;

// Modifier tests: true only while the program has an active window and the key
// is held at the input event being processed (never a poll of the keyboard).
bool CtrlDown();
bool ShiftDown();
bool AltDown();

// Follows Ctrl, Shift and Alt through the application's input events. Under X
// an event reports the modifiers as they were before it, so a modifier's own
// key release still carries it and the key would seem held until the next
// input. The tracker takes a modifier up on its key press and drops it on its
// key release; every other key, mouse or wheel event states Ctrl and Shift as
// they are. Installs an application event filter once; idempotent.
void InstallModifierTracker();
// The tracker's state change for one event: the modifiers held after it,
// given those held before it. Mouse events leave Alt alone: the engine layer
// strips Alt from clicks on pages and reports it through SetAltLatch.
Qt::KeyboardModifiers TrackModifiers(Qt::KeyboardModifiers held, const QEvent &event);

// Lets tests supply the modifier state instead of the tracker.
void SetModifierSource(std::function<Qt::KeyboardModifiers()> source);
// The engine layer reports a click whose Alt it removed: Alt counts as held.
void SetAltLatch(bool held);

// The directory of the program's optional files (start.html beside the
// executable); tests point it at a directory of their own.
QString ProgramDir();
void SetProgramDir(const QString &dir);

// Process-wide count of main windows. The program ends with exit code 0 when
// it falls back to 0; hidden helper windows are never counted.
int WindowCount();
void IncWindowCount();
void DecWindowCount();
