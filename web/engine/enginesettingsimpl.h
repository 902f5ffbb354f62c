#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWebEngineProfile;

// The engine's side of TEngineSettings (web/enginesettings.h).

// Points the engine at the program's own dictionaries: those built beside
// the executable, else those installed with it (share/vestaline beside the
// executable's bin). The user's own QTWEBENGINE_DICTIONARIES_PATH wins. Call
// once the application object exists and before the engine starts.
void UseOwnDictionaries();

// The folder the engine reads its dictionaries from, looked for as the
// engine looks for it; empty when there is none.
QString DictionaryFolder();

// The languages with a dictionary in DictionaryFolder(), as the engine names
// them ("en-US"), sorted.
QStringList AvailableSpellLanguages();

// Clears what the kept profile made on the site data folder holds: its
// cookies, HTTP cache and visited links at once, and the sites' stores at the
// next start of the folder (MarkSiteStoresForClearing). done is called
// afterwards with a line for the user about what waits, or empty. A profile
// off the record keeps nothing: nothing to clear.
void ClearProfileSiteData(QWebEngineProfile *profile, const QString &folder,
                          std::function<void(const QString &note)> done);

// Installs TEngineSettings' hooks on the process's profile.
void InstallEngineSettings();
