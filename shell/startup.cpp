#include "shell/startup.h"

#include "base/quitsignals.h"
#include "shell/commandline.h"
#include "shell/mainwin.h"
#include "shell/settingsdialog.h"
#include "store/instanceguard.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"
#include "tree/nodemodel.h"
#include "tree/webtreenode.h"
#include "web/sitedata.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The kept tree as read from its store, with what to tell the user about it.
struct TOpenedTree
{
    std::unique_ptr<TSessionStore> store; // none: the window keeps nothing
    TStoredSession restored;
    QString problem; // for a message box
    QString notSaved; // for the status bar
};

// Reads the store at path, which this process holds the lock of.
TOpenedTree openStore(const QString &path)
{
    TOpenedTree tree;
    tree.store = std::make_unique<TSessionStore>();
    const TStoreOpenResult result = tree.store->Open(path, &tree.restored);
    if (!tree.store->IsOpen()) {
        tree.store.reset();
        tree.notSaved = result.message;
    }
    if (result.status == TStoreOpenResult::MovedAside || !result.message.isEmpty())
        tree.problem = result.message;
    return tree;
}

// The window takes the tree read, and keeps it in step with the store from
// now on.
void keepTree(TMainWin *window, TOpenedTree &tree)
{
    // Records that make no tree are never written over: new nodes would take
    // ids that stored ones hold.
    if (tree.store && !window->RestoreSession(tree.restored)) {
        tree.store.reset();
        tree.notSaved = tree.problem =
                u"The saved tree in \"%1\" could not be read; it was left as it is. This "
                "window starts with an empty tree and does not save it."_s.arg(
                        QDir::toNativeSeparators(TSessionStore::DefaultPath()));
    }
    if (tree.store)
        window->KeepSession(new TStoreWriter(std::move(tree.store)));
}

// Tells what went wrong with the tree (and the settings): the status bar at
// once, a message box once the window shows.
void tellProblems(TMainWin *window, const QString &notSaved, const QString &problem)
{
    if (!notSaved.isEmpty())
        window->ShowNotSaved(notSaved);
    if (!problem.isEmpty())
        QTimer::singleShot(0, window, [window, problem] { TMainWin::ShowError(window, problem); });
}

// A later start's addresses arrived while no window holds the kept tree at
// path (it was closed, and satellite windows keep the process up): they get a
// new one with the tree, as if the process had ended and this were a new
// start with those addresses. The first one that becomes a node opens when
// the window shows, else the page the user was on.
TMainWin *reopenTreeWindow(const QString &path, const QStringList &addresses)
{
    TOpenedTree tree = openStore(path);
    auto *window = new TMainWin;
    keepTree(window, tree);
    tellProblems(window, tree.notSaved, tree.problem);
    window->AddHandedAddresses(addresses);
    for (const QString &address : addresses) {
        if (TWebTreeNode *node = window->Nodes()->FindNode(nullptr, address)) {
            window->SetStartNode(node);
            break;
        }
    }
    // The start page only with an empty tree.
    window->CreateInitialInstance();
    window->show();
    return window;
}

} // namespace

TMainWin *OpenFirstWindow(const QStringList &arguments, std::unique_ptr<TInstanceGuard> &heldGuard,
                          int *exitCode)
{
    if (exitCode)
        *exitCode = 0;
    heldGuard.reset();
    const TStartRequest request = ScanCommandLine(arguments);
    const bool keep = !request.privateMode && !request.full;
    std::unique_ptr<TInstanceGuard> guard;
    TOpenedTree tree;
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
            tree.notSaved = error;
            break;
        case TInstanceGuard::Primary:
            // The engine's site data is this process's alone while it holds
            // the lock, as the tree is.
            SetSiteDataFolder(SiteDataFolderIn(QFileInfo(path).absolutePath()));
            tree = openStore(path);
            break;
        }
    }

    // The user's settings, before the command line, whose options win for
    // this start. A damaged file is left as it is, and the defaults used.
    const TSettingsRead settings = ReadSettings(SettingsPath());
    auto *window = new TMainWin;
    ApplySettings(settings.settings);
    keepTree(window, tree);
    if (guard) {
        // Later starts hand their addresses to the window that holds the
        // tree, or to a new one when it has been closed.
        auto treeWindow = std::make_shared<QPointer<TMainWin>>(window);
        QObject::connect(
                guard.get(), &TInstanceGuard::AddressesArrived, guard.get(),
                [treeWindow, path = TSessionStore::DefaultPath()](const QStringList &addresses) {
                    if (*treeWindow) {
                        (*treeWindow)->ReceiveAddresses(addresses);
                        return;
                    }
                    *treeWindow = reopenTreeWindow(path, addresses);
                });
        // Later starts have been waiting since the lock was taken; they are
        // answered from the event loop on, once their addresses are in here.
        guard->StartAnswering();
        heldGuard = std::move(guard);
    }
    QString problem = tree.problem;
    if (!settings.problem.isEmpty())
        problem = problem.isEmpty() ? settings.problem : problem + u"\n\n"_s + settings.problem;
    tellProblems(window, tree.notSaved, problem);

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
