/*
 * Reads the settings file into a TSettings, writes it back, and settles which search addresses and
 * spelling languages can be used. Reading goes from coarse to fine: the file is checked as a whole
 * first, and a failure there gives the defaults for everything; then each key is checked alone,
 * and a bad one keeps its default. Both outcomes are put into words for the user, and reading
 * leaves the file unchanged. Writing goes through a second file beside the first, renamed over it
 * at the end.
 */
#include "shell/settings.h"

#include "shell/addressinput.h"
#include "web/documentaddress.h"
#include "web/spelllanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

// Keys of the settings file.
constexpr QLatin1StringView KeyStartPage("startPage");
constexpr QLatin1StringView KeySearch("searchTemplate");
constexpr QLatin1StringView KeyLive("liveInstances");
constexpr QLatin1StringView KeyDownloadFolder("downloadFolder");
constexpr QLatin1StringView KeyAsk("askWhereToSave");
constexpr QLatin1StringView KeyKeepTexts("keepPageTexts");
constexpr QLatin1StringView KeySpellCheck("spellCheck");
constexpr QLatin1StringView KeySpell("spellLanguages");

// No settings file of ours comes near this; a larger one is something else.
constexpr qint64 MaxSettingsBytes = 64 * 1024;
constexpr qsizetype MaxTemplateLength = 2000;

// Why the text is not a settings file as this program writes it: every line
// is blank, a comment, a section or a key with its value, all UTF-8.
QString notSettings(const QByteArray &data)
{
    // Stateless makes a UTF-8 sequence cut off at the end of the data count as an error too, not
    // as input still to come.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (decoder.hasError() || text.contains(QChar(0)))
        return u"it is not text"_s;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        // A section needs a name between its brackets, and a setting at least one character before
        // its equals sign: "[]" and "=x" are both refused.
        const bool section = line.startsWith(u'[') && line.endsWith(u']') && line.size() > 2;
        if (!section && line.indexOf(u'=') < 1)
            return u"line %1 is neither a section nor a setting"_s.arg(i + 1);
    }
    return {};
}

bool isBoolText(const QString &text)
{
    return text == "true"_L1 || text == "false"_L1;
}

// Two or three letters, then up to three parts of two to eight letters or digits: "de", "en-US"
// and "ca-ES-valencia" pass, "english" and "en_US" do not.
bool isLanguageName(const QString &name)
{
    static const QRegularExpression pattern(u"^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8}){0,3}$"_s);
    return pattern.match(name).hasMatch();
}

} // namespace

TSettings::TSettings()
    : searchTemplate(QString::fromUtf16(DefaultSearchTemplate))
{
}

const QList<TSearchEngine> &SearchEngines()
{
    static const QList<TSearchEngine> engines{
        { u"DuckDuckGo"_s, QString::fromUtf16(DefaultSearchTemplate) },
        { u"Google"_s, u"https://www.google.com/search?q=%s"_s },
        { u"Bing"_s, u"https://www.bing.com/search?q=%s"_s },
        { u"Startpage"_s, u"https://www.startpage.com/do/search?q=%s"_s },
        { u"Ecosia"_s, u"https://www.ecosia.org/search?q=%s"_s },
        { u"Wikipedia"_s, u"https://en.wikipedia.org/w/index.php?search=%s"_s },
    };
    return engines;
}

bool IsSearchTemplate(const QString &searchTemplate)
{
    if (searchTemplate.size() > MaxTemplateLength || !searchTemplate.contains(u"%s"_s))
        return false;
    // The placeholder is filled in before parsing, since a percent sign without two hex digits
    // after it is no valid escape and strict parsing would refuse the template.
    const QUrl url(QString(searchTemplate).replace(u"%s"_s, u"words"_s), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && (url.scheme() == "http"_L1 || url.scheme() == "https"_L1);
}

TSettingsRead ReadSettings(const QString &path)
{
    TSettingsRead read;
    QFile file(path);
    if (!file.exists())
        return read;
    const QString shown = QDir::toNativeSeparators(path);
    const auto damaged = [&](const QString &why) {
        read.settings = TSettings();
        read.problem = u"The settings file \"%1\" could not be read (%2). Vestaline uses its default settings, and "
                       "leaves the file as it is until you save the settings."_s.arg(shown, why);
        return read;
    };
    if (!QFileInfo(path).isFile())
        return damaged(u"it is not a file"_s);
    if (!file.open(QIODevice::ReadOnly))
        return damaged(file.errorString());
    if (file.size() > MaxSettingsBytes)
        return damaged(u"it is too large"_s);
    // The bounded count keeps the read small even if the file grew after its size was checked.
    const QByteArray data = file.read(MaxSettingsBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return damaged(file.errorString());
    if (const QString why = notSettings(data); !why.isEmpty())
        return damaged(why);

    QSettings settings(path, QSettings::IniFormat);
    // Reading every key makes QSettings parse the whole file.
    (void)settings.allKeys();
    if (settings.status() != QSettings::NoError)
        return damaged(u"it is not a settings file"_s);

    QStringList refused;
    const auto text = [&](QLatin1StringView key, const QString &fallback) {
        const QVariant value = settings.value(key);
        if (!value.isValid())
            return fallback;
        // QSettings splits an unquoted value at its commas and gives a list; such a value is
        // refused here instead of being joined or cut.
        if (value.typeId() != QMetaType::QString) {
            refused.append(key);
            return fallback;
        }
        return value.toString();
    };
    TSettings &s = read.settings;

    const QString startPage = text(KeyStartPage, s.startPage);
    if (startPage.isEmpty() || IsDocumentAddress(startPage, TAddressOrigin::User))
        s.startPage = startPage;
    else
        refused.append(KeyStartPage);

    const QString search = text(KeySearch, s.searchTemplate);
    if (IsSearchTemplate(search))
        s.searchTemplate = search;
    else
        refused.append(KeySearch);

    const QString live = text(KeyLive, QString::number(s.liveInstances));
    bool ok = false;
    // Text such as "six" fails the conversion, "0" and "101" fail the range. A missing key takes
    // the same way, with its default as text.
    const int liveInstances = live.toInt(&ok);
    if (ok && liveInstances >= 1 && liveInstances <= MaxLiveInstances)
        s.liveInstances = liveInstances;
    else
        refused.append(KeyLive);

    const QString folder = text(KeyDownloadFolder, s.downloadFolder);
    // Empty stands for the user's download folder. A relative path is refused, because its meaning
    // would change with the folder the program runs in.
    if (folder.isEmpty() || QDir::isAbsolutePath(folder))
        s.downloadFolder = QDir::cleanPath(folder);
    else
        refused.append(KeyDownloadFolder);
    if (s.downloadFolder == "."_L1)
        s.downloadFolder.clear();

    // Each key goes with the member it fills. The member's default serves as the fallback text, so
    // a missing key changes nothing; other spellings such as "1" or "True" are refused.
    for (const auto &[key, target] : { std::pair{ KeyAsk, &s.askWhereToSave }, std::pair{ KeyKeepTexts, &s.keepPageTexts },
                                         std::pair{ KeySpellCheck, &s.spellCheck } }) {
        const QString value = text(key, *target ? u"true"_s : u"false"_s);
        if (isBoolText(value))
            *target = value == "true"_L1;
        else
            refused.append(key);
    }

    const QVariant spell = settings.value(KeySpell);
    if (spell.isValid()) {
        // One language reads back as a text, several as a list.
        const QStringList languages = spell.typeId() == QMetaType::QString ? QStringList{ spell.toString() }
                                                                           : spell.toStringList();
        // One bad name refuses the whole list: "en-US, 12" leaves the languages at their default
        // rather than keeping half of them.
        if ((spell.typeId() == QMetaType::QString || spell.typeId() == QMetaType::QStringList)
            && std::all_of(languages.cbegin(), languages.cend(), isLanguageName))
            s.spellLanguages = languages;
        else
            refused.append(KeySpell);
    }
    s.spellLanguages.removeAll(QString());

    if (!refused.isEmpty()) {
        read.problem = u"Some settings in \"%1\" make no sense and their defaults are used: %2. The file is left as "
                       "it is until you save the settings."_s.arg(shown, refused.join(u", "_s));
    }
    return read;
}

QString WriteSettings(const QString &path, const TSettings &s)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return u"The folder \"%1\" cannot be made."_s.arg(QDir::toNativeSeparators(info.absolutePath()));
    // A fresh file: whatever a damaged old one held is not merged in.
    const QString fresh = path + u".new"_s;
    QFile::remove(fresh);
    {
        // The enclosing block ends this object's life before the rename, so it is done with the
        // temporary name by the time the file moves.
        QSettings settings(fresh, QSettings::IniFormat);
        settings.setValue(KeyStartPage, s.startPage);
        settings.setValue(KeySearch, s.searchTemplate);
        settings.setValue(KeyLive, s.liveInstances);
        settings.setValue(KeyDownloadFolder, s.downloadFolder);
        settings.setValue(KeyAsk, s.askWhereToSave);
        settings.setValue(KeyKeepTexts, s.keepPageTexts);
        settings.setValue(KeySpellCheck, s.spellCheck);
        // An empty list would be written as an invalid value.
        if (!s.spellLanguages.isEmpty())
            settings.setValue(KeySpell, s.spellLanguages);
        settings.sync();
        // setValue reports nothing itself. A failed write shows only in the status after sync, and
        // must stop the new file from replacing the old one.
        if (settings.status() != QSettings::NoError) {
            QFile::remove(fresh);
            return u"\"%1\" cannot be written."_s.arg(QDir::toNativeSeparators(fresh));
        }
    }
    // The rights are set under the temporary name, so that this comes before the file appears at
    // path.
    QFile::setPermissions(fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    std::error_code error;
    // This rename replaces an existing file, which QFile::rename refuses to do. Both names lie in
    // the same folder, so no copy between file systems is needed.
    std::filesystem::rename(QFile::encodeName(fresh).toStdString(), QFile::encodeName(path).toStdString(), error);
    if (error) {
        QFile::remove(fresh);
        return u"\"%1\" cannot be replaced: %2"_s.arg(QDir::toNativeSeparators(path),
                                                       QString::fromLocal8Bit(error.message()));
    }
    return {};
}

QStringList SpellLanguagesFor(const TSettings &settings, const QStringList &available, const QString &locale)
{
    if (!settings.spellCheck || available.isEmpty())
        return {};
    QStringList languages;
    // Keeps the user's order and drops doubles and languages without a dictionary: "fr", "de",
    // "de" with "de" and "en-US" available gives "de".
    for (const QString &language : settings.spellLanguages) {
        if (available.contains(language) && !languages.contains(language))
            languages.append(language);
    }
    if (!languages.isEmpty())
        return languages;
    return { DefaultSpellLanguage(locale, available) };
}

QString SettingsPath()
{
    // The folder depends on the application's name, so that must be set before this is called.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/settings.ini"_s;
}
