#include "web/engine/enginesettingsimpl.h"

#include "web/enginesettings.h"
#include "web/engine/webprofile.h"
#include "web/sitedata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;

namespace {
constexpr char DictionariesVariable[] = "QTWEBENGINE_DICTIONARIES_PATH";
const QString DictionariesName = u"qtwebengine_dictionaries"_s;
} // namespace

void UseOwnDictionaries()
{
    if (qEnvironmentVariableIsSet(DictionariesVariable))
        return;
    const QDir program(QCoreApplication::applicationDirPath());
    for (const QString &candidate :
         { program.filePath(DictionariesName), program.filePath(u"../share/vestaline/"_s + DictionariesName) }) {
        if (QFileInfo(candidate).isDir()) {
            qputenv(DictionariesVariable, QDir::cleanPath(candidate).toLocal8Bit());
            return;
        }
    }
}

QString DictionaryFolder()
{
    // The engine reads only the variable's folder when it is set, else the
    // first of these that exists.
    if (qEnvironmentVariableIsSet(DictionariesVariable))
        return qEnvironmentVariable(DictionariesVariable);
    for (const QString &candidate :
         { QDir(QCoreApplication::applicationDirPath()).filePath(DictionariesName),
           QDir(QLibraryInfo::path(QLibraryInfo::DataPath)).filePath(DictionariesName) }) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

QStringList AvailableSpellLanguages()
{
    const QString folder = DictionaryFolder();
    if (folder.isEmpty())
        return {};
    QStringList languages;
    const QFileInfoList files = QDir(folder).entryInfoList({ u"*.bdic"_s }, QDir::Files | QDir::Readable,
                                                           QDir::Name);
    for (const QFileInfo &file : files)
        languages.append(file.completeBaseName());
    return languages;
}

void ClearProfileSiteData(QWebEngineProfile *profile, const QString &folder,
                          std::function<void(const QString &note)> done)
{
    QString note;
    if (!profile->isOffTheRecord() && !folder.isEmpty()) {
        profile->cookieStore()->deleteAllCookies();
        profile->clearAllVisitedLinks();
        // The engine has no call that clears local storage, IndexedDB and
        // the like while it runs, and its clearing of the HTTP cache held the
        // next load up past 20 s (Qt 6.4, with a display): the next start
        // deletes them before the engine opens them.
        note = MarkSiteStoresForClearing(folder)
                ? QCoreApplication::translate("EngineSettings",
                                              "Cached files and stored site data are cleared at the next start.")
                : QCoreApplication::translate("EngineSettings", "Stored site data could not be cleared: %1 "
                                                                "cannot be written to.")
                          .arg(QDir::toNativeSeparators(folder));
    }
    // The engine carries the clearing out on its own threads; the caller
    // hears of it after it returned, as it would of a call that waits.
    QTimer::singleShot(0, profile, [done = std::move(done), note] { done(note); });
}

void InstallEngineSettings()
{
    TEngineSettings::SpellLanguages = AvailableSpellLanguages;
    TEngineSettings::SetSpellLanguages = SetProfileSpellLanguages;
    TEngineSettings::ClearSiteData = [](std::function<void(const QString &note)> done) {
        ClearProfileSiteData(VestalineProfile(), SiteDataFolder(), std::move(done));
    };
}
