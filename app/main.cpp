#include "base/vldata.h"
#include "base/whitelist.h"
#include "resources/builtin.h"
#include "resources/schemehandler.h"
#include "shell/mainwin.h"
#include "shell/startup.h"
#include "store/instanceguard.h"
#include "web/engine/engineflags.h"
#include "web/engine/enginesettingsimpl.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/engine/webprofile.h"
#include "web/webframe.h"
#include "web/webframefix.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QScopeGuard>

#include <memory>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    // The engine reads its flags when it starts: one renderer per site, and
    // quiet logs, unless the user's own flags say otherwise.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            EngineFlags(qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")
                                ? qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")
                                : QByteArray()));
    // The engine needs its schemes and shared contexts before the application
    // object exists.
    Builtin::RegisterScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The lock of the kept tree (none for a start that keeps none) is held
    // as long as the process uses the tree or the sites' data: satellite
    // windows may outlive the first window, and the engine closes the sites'
    // stores only as the application object goes, after the windows and
    // with the web profile. Made before the application object, it is given
    // up after it.
    std::unique_ptr<TInstanceGuard> guard;
    QApplication app(argc, argv);
    // Its socket goes while the event loop's machinery still exists; later
    // starts then wait for the lock.
    const auto stopAnswering = qScopeGuard([&guard] {
        if (guard)
            guard->StopAnswering();
    });
    // The program ends when the window counter falls to 0, not when Qt thinks
    // the last window is gone.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(u"Vestaline"_s);
    QApplication::setWindowIcon(Builtin::WindowIcon(u"ico_main"_s));
    // The engine describes its GL context at every start; a user who wants
    // it back sets QT_LOGGING_RULES, which wins over these rules.
    QLoggingCategory::setFilterRules(u"qt.webenginecontext.info=false"_s);
    // The engine looks for its dictionaries once, when it starts.
    UseOwnDictionaries();
    // The settings reach the engine through these.
    InstallEngineSettings();

    // Every browser instance gets a Qt WebEngine control.
    TWebFrame::ControlFactory = CreateEngineControl;

    // Routes keys aimed at pages to the page first; lives until after the
    // event loop, longer than every browser instance.
    TWebFrameFix webFrameFix;
    // Pages whose address is listed in whitelist.txt beside the executable
    // may open pop-ups; allowed pop-ups open in satellite windows.
    LoadWhitelist(ProgramDir());
    TWebFrame::SatelliteFactory = &TMainWin::OpenSatellite;

    // The first window belongs to no one; it frees itself when closed. None
    // is made when a running Vestaline took the addresses over (0), or did
    // not answer (1, and a message said so).
    int exitCode = 0;
    TMainWin *window = OpenFirstWindow(QApplication::arguments().mid(1), guard, &exitCode);
    if (!window)
        return exitCode;
    // From now on SIGTERM and the like close the windows as the user does;
    // before, they end the process where it stands, a later start waiting
    // for its answer too.
    SaveOnQuitRequests();
    window->show();
    // Start the engine now; the first address opens as soon as the event
    // loop runs.
    VestalineProfile();
    return app.exec();
}
