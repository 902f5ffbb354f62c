// The kept tree's costs, on the fake browser control:
//
// - One tree change with the store attached, on the user-interface thread:
//   a caption edit (the model's setter with the journal's note in its
//   signal) and a burst of 10,000 unread children added in one go (F7 on
//   10,000 links), each against the same change without a journal; then the
//   journal's batch for the burst (read from the model, on the user-interface
//   thread) and its transaction (on the writer's thread).
// - Start with a stored tree of N nodes (default 100,000: 1,000 roots of 99
//   children) to the window shown with its tree: the store opened, checked
//   and read, the tree built, the window shown and painted.
// - The store's size for that tree, and after E edits of one node (default
//   100,000), each in a transaction of its own, as edits a second apart are.
//
// - Browser instances' histories, on the real engine: I instances (default
//   20) of 3 pages each, served on 127.0.0.1: one history saved (what a
//   batch does on the user-interface thread per noted instance), its size,
//   the transaction that writes all I, and the store's growth with them.
//
//   vl_store_bench [--nodes N] [--edits E] [--reps R] [--instances I]
//
// Figures are medians of R runs (default 200 for single changes, 5 for the
// rest) and the slowest run. Run it with QT_QPA_PLATFORM=offscreen.

#include "bench/benchsupport.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "shell/startup.h"
#include "store/instanceguard.h"
#include "store/sessionjournal.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"
#include "support/fakebrowsercontrol.h"
#include "support/testhttpserver.h"
#include "tree/nodemodel.h"
#include "tree/webtreenode.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/webframe.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWebEngineHistory>
#include <QWebEnginePage>

#include <algorithm>
#include <functional>

namespace {

QTextStream out(stdout);

QString ms(qint64 ns)
{
    return QString::number(double(ns) / 1e6, 'f', 3) + QStringLiteral(" ms");
}

qint64 slowest(const QList<qint64> &values)
{
    return values.isEmpty() ? -1 : *std::max_element(values.begin(), values.end());
}

qint64 fileSizes(const QString &path)
{
    qint64 total = 0;
    for (const char *suffix : { "", "-wal", "-shm" })
        total += QFileInfo(path + QLatin1String(suffix)).size();
    return total;
}

// A window of the wide shape with n nodes, its tree kept in the store at path
// when a writer is given.
TMainWin *makeWindow(int n, TStoreWriter *writer)
{
    auto *window = new TMainWin;
    if (writer)
        window->KeepSession(writer);
    TNodeModel *nodes = window->Nodes();
    for (int r = 0; r < n / 100; ++r) {
        TWebTreeNode *root = nodes->AddNode(nullptr, QStringLiteral("https://site%1.example/").arg(r),
                                            QStringLiteral("Root %1").arg(r), {});
        QList<TNodeModel::TNewNode> children;
        for (int c = 0; c < 99; ++c)
            children.append({ QStringLiteral("https://site%1.example/page/%2").arg(r).arg(c),
                              QStringLiteral("Page %1").arg(c) });
        nodes->AddNodes(root, children, {});
    }
    return window;
}

void changeCost(int reps)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tree.sqlite"));
    for (bool kept : { false, true }) {
        TStoreWriter *writer = nullptr;
        if (kept) {
            auto store = std::make_unique<TSessionStore>();
            TStoredSession restored;
            store->Open(path, &restored);
            writer = new TStoreWriter(std::move(store));
        }
        TMainWin *window = makeWindow(10000, writer);
        TNodeModel *nodes = window->Nodes();
        if (kept) {
            window->Journal()->Flush();
            writer->WaitForWrites();
        }
        QList<qint64> edit;
        for (int i = 0; i < reps; ++i) {
            TWebTreeNode *node = nodes->NodeById(1 + quint64(i * 37 % nodes->NodeCount()));
            edit.append(timed([&] { nodes->SetCustomCaption(node, QStringLiteral("Caption %1").arg(i)); }));
        }
        QList<qint64> burst, batch, write;
        for (int i = 0; i < 5; ++i) {
            QList<TNodeModel::TNewNode> links;
            for (int l = 0; l < 10000; ++l)
                links.append({ QStringLiteral("https://links.example/%1/%2").arg(i).arg(l), QStringLiteral("/%1").arg(l) });
            TWebTreeNode *page = nodes->Root(i);
            burst.append(timed([&] { nodes->AddNodes(page, links, TNodeModel::StartUnread | TNodeModel::SiteIcon); }));
            if (kept) {
                batch.append(timed([&] { window->Journal()->Flush(); }));
                write.append(timed([&] { writer->WaitForWrites(); }));
            }
        }
        const QString what = kept ? QStringLiteral("with the store   ") : QStringLiteral("without the store");
        out << what << ": one caption edit median " << ms(median(edit)) << ", slowest " << ms(slowest(edit))
            << "; 10,000 links in one go median " << ms(median(burst)) << ", slowest " << ms(slowest(burst))
            << Qt::endl;
        if (kept)
            out << "  the burst's batch from the model (UI thread) median " << ms(median(batch)) << ", slowest "
                << ms(slowest(batch)) << "; its transaction (writer thread) median " << ms(median(write))
                << ", slowest " << ms(slowest(write)) << Qt::endl;
        delete window;
    }
}

void startAndSize(int n, int edits, int reps)
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    const QString path = TSessionStore::DefaultPath();
    {
        auto store = std::make_unique<TSessionStore>();
        TStoredSession restored;
        QDir().mkpath(QFileInfo(path).absolutePath());
        store->Open(path, &restored);
        auto *writer = new TStoreWriter(std::move(store));
        TMainWin *window = makeWindow(n, writer);
        window->Journal()->Flush();
        writer->WaitForWrites();
        delete window; // closes the store
    }
    out << "store for " << n << " nodes: " << fileSizes(path) / 1024 << " KiB" << Qt::endl;

    QList<qint64> start, open;
    for (int i = 0; i < reps; ++i) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<TInstanceGuard> guard;
        TMainWin *window = OpenFirstWindow({}, guard);
        window->show();
        flushEvents();
        start.append(clock.nsecsElapsed());
        if (window->Nodes()->NodeCount() != n)
            out << "  (restored " << window->Nodes()->NodeCount() << " nodes)" << Qt::endl;
        delete window;
        TSessionStore store;
        TStoredSession restored;
        open.append(timed([&] { store.Open(path, &restored); }));
    }
    out << "start with " << n << " stored nodes to the window shown: median " << ms(median(start)) << ", slowest "
        << ms(slowest(start)) << " (of it the store opened, checked and read: median " << ms(median(open))
        << ")" << Qt::endl;

    TSessionStore store;
    TStoredSession restored;
    store.Open(path, &restored);
    TNodeRecord node = restored.nodes.at(n / 2);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < edits; ++i) {
        node.customCaption = QStringLiteral("Edit %1").arg(i);
        QString error;
        TStoreBatch batch;
        batch.nodes = { node };
        store.Write(batch, &error);
    }
    const qint64 elapsed = clock.nsecsElapsed();
    out << "after " << edits << " edits of one node, one transaction each: " << fileSizes(path) / 1024
        << " KiB (" << ms(elapsed / std::max(1, edits)) << " per transaction)" << Qt::endl;
    store.Close();
    out << "  and once the store is closed: " << fileSizes(path) / 1024 << " KiB" << Qt::endl;
}

// Runs events until done() or the time is up.
bool waitFor(const std::function<bool()> &done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void instanceCost(int count, int reps)
{
    TestHttpServer server;
    for (int p = 0; p < 3; ++p)
        server.setPage(QStringLiteral("/p%1").arg(p),
                       QStringLiteral("<html><head><title>Page %1</title></head><body>%2</body></html>")
                               .arg(p)
                               .arg(QString(1000, u'x'))
                               .toUtf8());
    QList<TRestrictedWebBrowser *> controls;
    for (int i = 0; i < count; ++i) {
        auto *control = static_cast<TRestrictedWebBrowser *>(CreateEngineControl(nullptr));
        controls.append(control);
        for (int p = 0; p < 3; ++p) {
            const QUrl url(server.url(QStringLiteral("/p%1").arg(p)).toString() + QStringLiteral("?i=%1").arg(i));
            control->navigate(url.toString());
            if (!waitFor([&] { return control->page()->url() == url && !control->isLoading(); })) {
                out << "instance " << i << " did not load " << url.toString() << Qt::endl;
                return;
            }
        }
    }
    QList<qint64> save;
    QList<qint64> sizes;
    for (int r = 0; r < reps; ++r) {
        for (TRestrictedWebBrowser *control : controls) {
            QByteArray blob;
            save.append(timed([&] { blob = control->saveHistory(); }));
            sizes.append(blob.size());
        }
    }
    out << "one instance's history (3 entries) saved on the UI thread: median " << ms(median(save)) << ", slowest "
        << ms(slowest(save)) << "; " << median(sizes) << " bytes" << Qt::endl;

    // A store with a tree of 1,000 nodes; then the instances on 20 of them.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tree.sqlite"));
    TSessionStore store;
    TStoredSession restored;
    store.Open(path, &restored);
    TStoreBatch tree;
    for (int n = 1; n <= 1000; ++n)
        tree.nodes.append({ quint64(n), 0, n - 1, QStringLiteral("https://site.example/%1").arg(n),
                            QStringLiteral("Page %1").arg(n), QString(), 0, false, false });
    QString error;
    store.Write(tree, &error);
    store.Close();
    store.Open(path, &restored);
    const qint64 before = fileSizes(path);
    TStoreBatch instances;
    for (int i = 0; i < count; ++i)
        instances.instances.append({ quint64(1 + i * 50), controls.at(i)->saveHistory() });
    QList<qint64> write;
    for (int r = 0; r < reps; ++r)
        write.append(timed([&] { store.Write(instances, &error); }));
    store.Close();
    const qint64 after = fileSizes(path);
    out << "the batch's transaction with " << count << " histories (writer thread): median " << ms(median(write))
        << ", slowest " << ms(slowest(write)) << Qt::endl;
    out << "store of 1,000 nodes: " << before / 1024 << " KiB; with " << count << " instances' histories: "
        << after / 1024 << " KiB (+" << (after - before) / 1024 << " KiB)" << Qt::endl;
    qDeleteAll(controls);
}

} // namespace

int main(int argc, char **argv)
{
    // The engine's instances need GL contexts shared before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vestaline"));
    InstallQuietMessageHandler();
    TWebFrame::ControlFactory = FakeBrowserControl::factory();
    TMainWin::ShowError = [](QWidget *, const QString &text) { out << "message: " << text << Qt::endl; };
    TBenchOptions options(QStringLiteral("vl_store_bench [--nodes N] [--edits E] [--reps R] [--instances I]"),
                          {QStringLiteral("--nodes"), QStringLiteral("--edits"), QStringLiteral("--reps"),
                           QStringLiteral("--instances")});
    options.ParseOrExit();
    changeCost(options.Number(QStringLiteral("--reps"), 200, 1));
    startAndSize(options.Number(QStringLiteral("--nodes"), 100000, 100), options.Number(QStringLiteral("--edits"), 100000, 1), 5);
    instanceCost(options.Number(QStringLiteral("--instances"), 20, 1), 10);
    return 0;
}
