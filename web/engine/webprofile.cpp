#include "web/engine/webprofile.h"

#include "resources/schemehandler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineProfile>

QWebEngineProfile *VestalineProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        Q_ASSERT_X(qApp, "VestalineProfile", "needs the application object");
        // No storage name: nothing is written to disk. Parented to the
        // application object, so it goes after the windows and their pages.
        profile = new QWebEngineProfile(qApp);
        Builtin::InstallSchemeHandler(profile);
    }
    return profile;
}
