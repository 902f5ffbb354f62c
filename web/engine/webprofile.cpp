#include "web/engine/webprofile.h"

#include "resources/schemehandler.h"
#include "web/sitedata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QWebEngineProfile>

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
} // namespace

QWebEngineProfile *MakeSiteProfile(const QString &folder, QObject *parent)
{
    // A folder that cannot be made private keeps nothing rather than keep
    // the user's log-ins where others may read them.
    if (folder.isEmpty() || !makePrivateFolder(folder) || !makePrivateFolder(folder + u"/storage"_s)
        || !makePrivateFolder(folder + u"/cache"_s))
        return new QWebEngineProfile(parent);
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
    return profile;
}

QWebEngineProfile *VestalineProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        Q_ASSERT_X(qApp, "VestalineProfile", "needs the application object");
        // Parented to the application object, so it goes after the windows
        // and their pages.
        profile = MakeSiteProfile(SiteDataFolder(), qApp);
        Builtin::InstallSchemeHandler(profile);
    }
    return profile;
}
