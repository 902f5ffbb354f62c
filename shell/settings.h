#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the user sets in the settings dialog, as the settings file keeps it.
// Each start reads it before its first window exists; an option on the
// command line wins over its setting for that start only.
struct TSettings
{
    // The page a new browser instance opens: an address, or empty for
    // start.html beside the executable, else the built-in introduction.
    QString startPage;
    // The web search for words typed into the address bar: an http or https
    // address with %s for the words ("/search:" for one start).
    QString searchTemplate;
    // How many browser instances keep their page ("/live:N" for one start).
    int liveInstances = 6;
    // Where downloads go: empty for the user's download folder.
    QString downloadFolder;
    // Whether the user is asked where to save each download.
    bool askWhereToSave = true;
    // Whether the text of the pages shown is kept for the tree filter
    // ("/notext" turns it off for one start).
    bool keepPageTexts = true;
    // Whether text fields in pages are spell-checked, and in which languages
    // ("en-US"); none named: the user's own language.
    bool spellCheck = true;
    QStringList spellLanguages;

    TSettings();
    friend bool operator==(const TSettings &, const TSettings &) = default;
};

// The most live browser instances the settings allow.
constexpr int MaxLiveInstances = 100;

// A web search the dialog offers by name.
struct TSearchEngine
{
    QString name;
    QString searchTemplate;
};
// The searches offered, DuckDuckGo first (the default).
const QList<TSearchEngine> &SearchEngines();

// Whether a search template may be used: an http or https address that holds
// %s, at most 2,000 characters long.
bool IsSearchTemplate(const QString &searchTemplate);

// What reading the settings file gave. A file that is missing gives the
// defaults and no problem. A file that cannot be read, or that is not a
// settings file as this program writes it (its lines are not sections and
// keys, its text is not UTF-8), gives the defaults for everything, and a
// setting whose value makes no sense gives its default: problem then says so
// for the user. Nothing is written back until the user saves.
struct TSettingsRead
{
    TSettings settings;
    QString problem;
};
TSettingsRead ReadSettings(const QString &path);

// Writes the settings to path as a whole: into a new file that then takes
// the old one's place, so a failure leaves the old file as it was. The file
// is readable by the user alone. Returns an empty text, else why it failed.
QString WriteSettings(const QString &path, const TSettings &settings);

// The languages to spell-check in, of those with a dictionary (available):
// none when spell checking is off; the languages named that have one; with
// none named (or none of them available), the one DefaultSpellLanguage picks
// for the user's locale.
QStringList SpellLanguagesFor(const TSettings &settings, const QStringList &available, const QString &locale);

// The settings file in the user's configuration folder
// (~/.config/Vestaline/settings.ini on Linux).
QString SettingsPath();
