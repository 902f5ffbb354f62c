#include "web/engine/webprofile.h"

#include "resources/schemehandler.h"
#include "web/engine/enginesettingsimpl.h"
#include "web/sitedata.h"
#include "web/spelllanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QWebEngineProfile>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
// A folder only its owner can enter, whatever the umask.
bool makePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ExeOwner);
}

QPointer<QWebEngineProfile> &processProfile()
{
    static QPointer<QWebEngineProfile> profile;
    return profile;
}

// The languages the user chose, once chosen.
std::optional<QStringList> &chosenSpellLanguages()
{
    static std::optional<QStringList> languages;
    return languages;
}

void applySpellLanguages(QWebEngineProfile *profile)
{
    const QStringList languages = ProfileSpellLanguages();
    profile->setSpellCheckLanguages(languages);
    profile->setSpellCheckEnabled(!languages.isEmpty());
}
} // namespace

QWebEngineProfile *MakeSiteProfile(const QString &folder, QObject *parent)
{
    // A clearing of the sites' stores that waits for this start goes first,
    // before the engine opens them.
    if (!folder.isEmpty())
        ClearMarkedSiteStores(folder);
    // A folder that cannot be made private keeps nothing rather than keep
    // the user's log-ins where others may read them.
    if (folder.isEmpty() || !makePrivateFolder(folder) || !makePrivateFolder(folder + u"/storage"_s)
        || !makePrivateFolder(folder + u"/cache"_s)) {
        auto *profile = new QWebEngineProfile(parent);
        applySpellLanguages(profile);
        return profile;
    }
    // A storage name makes the profile keep what it has on disk; the paths
    // are set before any page uses it.
    auto *profile = new QWebEngineProfile(u"Vestaline"_s, parent);
    profile->setPersistentStoragePath(folder + u"/storage"_s);
    profile->setCachePath(folder + u"/cache"_s);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setHttpCacheMaximumSize(SiteCacheBytes);
    // The program brings every page back at the next start, so a site's
    // session cookie (a log-in without "remember me") comes back with it,
    // as other browsers keep them when they restore the last session.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    applySpellLanguages(profile);
    return profile;
}

QWebEngineProfile *VestalineProfile()
{
    QPointer<QWebEngineProfile> &profile = processProfile();
    if (!profile) {
        Q_ASSERT_X(qApp, "VestalineProfile", "needs the application object");
        // Parented to the application object, so it goes after the windows
        // and their pages.
        profile = MakeSiteProfile(SiteDataFolder(), qApp);
        Builtin::InstallSchemeHandler(profile);
    }
    return profile;
}

QStringList ProfileSpellLanguages()
{
    if (const std::optional<QStringList> &chosen = chosenSpellLanguages())
        return *chosen;
    const QString language = DefaultSpellLanguage(QLocale::system().name(), AvailableSpellLanguages());
    return language.isEmpty() ? QStringList() : QStringList{ language };
}

void SetProfileSpellLanguages(const QStringList &languages)
{
    const QStringList available = AvailableSpellLanguages();
    QStringList usable;
    for (const QString &language : languages) {
        if (available.contains(language) && !usable.contains(language))
            usable.append(language);
    }
    chosenSpellLanguages() = usable;
    if (QWebEngineProfile *profile = processProfile())
        applySpellLanguages(profile);
}
