#include "shell/startup.h"

#include "base/quitsignals.h"
#include "shell/commandline.h"
#include "shell/mainwin.h"
#include "shell/settingsdialog.h"
#include "store/instanceguard.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"
#include "tree/nodemodel.h"
#include "web/sitedata.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

TMainWin *OpenFirstWindow(const QStringList &arguments, int *exitCode)
{
    if (exitCode)
        *exitCode = 0;
    const TStartRequest request = ScanCommandLine(arguments);
    const bool keep = !request.privateMode && !request.full;
    std::unique_ptr<TInstanceGuard> guard;
    std::unique_ptr<TSessionStore> store;
    TStoredSession restored;
    QString problem;     // for a message box
    QString notSaved;    // for the status bar
    if (keep) {
        const QString path = TSessionStore::DefaultPath();
        guard = std::make_unique<TInstanceGuard>();
        QString error;
        switch (guard->Claim(QFileInfo(path).absolutePath(), request.addresses, &error)) {
        case TInstanceGuard::HandedOff:
            return nullptr;
        case TInstanceGuard::NoAnswer:
            // Never a window without the tree: the user would take it for a
            // tree lost.
            qWarning("Vestaline: %s", qPrintable(error));
            TMainWin::ShowError(nullptr, error);
            if (exitCode)
                *exitCode = 1;
            return nullptr;
        case TInstanceGuard::Alone:
            guard.reset();
            notSaved = error;
            break;
        case TInstanceGuard::Primary: {
            // The engine's site data is this process's alone while it holds
            // the lock, as the tree is.
            SetSiteDataFolder(SiteDataFolderIn(QFileInfo(path).absolutePath()));
            store = std::make_unique<TSessionStore>();
            const TStoreOpenResult result = store->Open(path, &restored);
            if (!store->IsOpen()) {
                store.reset();
                notSaved = result.message;
            }
            if (result.status == TStoreOpenResult::MovedAside || !result.message.isEmpty())
                problem = result.message;
            break;
        }
        }
    }

    // The user's settings, before the command line, whose options win for
    // this start. A damaged file is left as it is, and the defaults used.
    const TSettingsRead settings = ReadSettings(SettingsPath());
    auto *window = new TMainWin;
    ApplySettings(settings.settings);
    // Records that make no tree are never written over: new nodes would take
    // ids that stored ones hold.
    if (store && !window->RestoreSession(restored)) {
        store.reset();
        notSaved = problem = u"The saved tree in \"%1\" could not be read; it was left as it is. This window "
                             "starts with an empty tree and does not save it."_s.arg(
                QDir::toNativeSeparators(TSessionStore::DefaultPath()));
    }
    if (store)
        window->KeepSession(new TStoreWriter(std::move(store)));
    if (guard) {
        QObject::connect(guard.get(), &TInstanceGuard::AddressesArrived, window, &TMainWin::ReceiveAddresses);
        // Later starts have been waiting since the lock was taken; they are
        // answered from the event loop on, once their addresses are in here.
        guard->StartAnswering();
        guard.release()->setParent(window);
    }
    if (!notSaved.isEmpty())
        window->ShowNotSaved(notSaved);
    if (!settings.problem.isEmpty())
        problem = problem.isEmpty() ? settings.problem : problem + u"\n\n"_s + settings.problem;
    if (!problem.isEmpty()) {
        QTimer::singleShot(0, window, [window, problem] { TMainWin::ShowError(window, problem); });
    }

    const bool startPage = ApplyCommandLine(*window, arguments);
    // The first address opens, even after a restored tree.
    if (!request.addresses.isEmpty() && !request.full)
        window->SetStartNode(window->Nodes()->FindNode(nullptr, request.addresses.first()));
    if (startPage)
        window->CreateInitialInstance();
    return window;
}

namespace {
QList<QPointer<TMainWin>> mainWindows()
{
    QList<QPointer<TMainWin>> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<TMainWin *>(widget))
            windows.append(window);
    }
    return windows;
}
} // namespace

void CloseAllWindows()
{
    QApplication::closeAllWindows();
    // Hidden ones too; each frees itself once the event loop comes back.
    for (const QPointer<TMainWin> &window : mainWindows()) {
        if (window)
            window->close();
    }
}

void SaveOnQuitRequests()
{
    auto *quitSignals = new TQuitSignals(qApp);
    QObject::connect(quitSignals, &TQuitSignals::Received, qApp, [] { CloseAllWindows(); });
#if QT_CONFIG(sessionmanager)
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [] { CloseAllWindows(); });
#endif
    // The event loop was told to end with windows open (exit(); quit()
    // closes them itself): no loop will free them, so they go now.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        CloseAllWindows();
        for (const QPointer<TMainWin> &window : mainWindows())
            delete window.data();
    });
}
