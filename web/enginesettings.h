#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the user's settings change in the web engine, whichever engine it is.
// The engine's side installs these hooks when the program starts
// (app/main.cpp); until then, and in tests without an engine, they are
// empty and the callers do without.
struct TEngineSettings
{
    // The languages text fields can be spell-checked in: those with a
    // dictionary, as the engine names them ("en-US").
    static std::function<QStringList()> SpellLanguages;
    // Spell-checks the text fields of every page in these languages; none
    // turns spell checking off.
    static std::function<void(const QStringList &languages)> SetSpellLanguages;
    // Clears what sites keep in the normal profile: cookies, the HTTP cache
    // and their stored data. done is called once it is done, with a line for
    // the user when part of it only takes effect later (else empty).
    static std::function<void(std::function<void(const QString &note)> done)> ClearSiteData;
};

// Where downloads go: the engine reads these when a download starts.
struct TDownloadPolicy
{
    // The folder a download is saved in (or offered in, when Ask is set);
    // empty: the user's download folder.
    static QString Folder;
    // Whether the user is asked where to save each download.
    static bool Ask;
};
