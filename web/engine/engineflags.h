#pragma once

#include <QByteArray>

// The engine's command-line flags for this run (QTWEBENGINE_CHROMIUM_FLAGS),
// given what the user set there (null when the variable is unset). Every
// site gets its own renderer (--site-per-process) unless the user's flags
// choose how pages share renderers themselves; without flags of the user's
// own the engine also logs only fatal errors.
QByteArray EngineFlags(const QByteArray &userFlags);

// Whether the flags choose how pages are spread over renderer processes.
bool ChoosesProcessModel(const QByteArray &flags);
