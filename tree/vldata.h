#pragma once

#include <Qt>

#include <functional>

// Modifier tests: true only while the program has an active window and the key
// is held in the state recorded with the input event being processed (never a
// poll of the keyboard).
bool CtrlDown();
bool ShiftDown();
bool AltDown();

// Lets tests and the engine layer supply the modifier state. The engine sets
// an extra state for Alt, which it strips from mouse events over its view.
void SetModifierSource(std::function<Qt::KeyboardModifiers()> source);
void SetAltLatch(bool held);

// Process-wide count of main windows. The program ends with exit code 0 when
// it falls back to 0; hidden helper windows are never counted.
int WindowCount();
void IncWindowCount();
void DecWindowCount();
