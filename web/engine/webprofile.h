#pragma once

#include <QString>
#include <QStringList>

class QObject;
class QWebEngineProfile;

// The one web profile of the process, created on first use, owned by the
// application object so that it outlives every page. Serves the built-in res
// pages. It keeps the sites' data under SiteDataFolder() as it was when the
// profile was made, or nothing when that is empty ("/private", and any start
// that does not hold the kept tree).
QWebEngineProfile *VestalineProfile();

// A profile that keeps cookies (session cookies too), local storage,
// IndexedDB and a size-capped HTTP cache under folder, made private to the
// user; with an empty folder, one off the record that keeps nothing and
// shares nothing with any other. Serves no res pages. A clearing of the
// folder's site stores that waits for this start is carried out first
// (ClearMarkedSiteStores). Its pages are spell-checked in
// ProfileSpellLanguages().
QWebEngineProfile *MakeSiteProfile(const QString &folder, QObject *parent);

// The most the HTTP cache of a kept profile takes on disk.
constexpr int SiteCacheBytes = 256 * 1024 * 1024;

// The languages text fields are spell-checked in: those last set, else the
// user's language or another with a dictionary (DefaultSpellLanguage); none
// when there is no dictionary.
QStringList ProfileSpellLanguages();
// Spell-checks in those of languages that have a dictionary, in the process's
// profile and those made later; none turns spell checking off.
void SetProfileSpellLanguages(const QStringList &languages);
