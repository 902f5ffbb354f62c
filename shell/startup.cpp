#include "shell/startup.h"

#include "shell/commandline.h"
#include "shell/mainwin.h"
#include "store/instanceguard.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"
#include "tree/nodemodel.h"
#include "web/sitedata.h"

#include <QFileInfo>
#include <QTimer>

#include <memory>

TMainWin *OpenFirstWindow(const QStringList &arguments)
{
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

    auto *window = new TMainWin;
    if (store) {
        window->RestoreSession(restored);
        window->KeepSession(new TStoreWriter(std::move(store)));
    }
    if (guard) {
        QObject::connect(guard.get(), &TInstanceGuard::AddressesArrived, window, &TMainWin::ReceiveAddresses);
        guard.release()->setParent(window);
    }
    if (!notSaved.isEmpty())
        window->ShowNotSaved(notSaved);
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
