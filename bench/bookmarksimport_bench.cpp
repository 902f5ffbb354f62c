// Cost of Import bookmarks... with a large file, in a window that keeps its
// tree in a store, on the fake browser control: the command on the window's
// thread (it hands the file to a worker thread and returns), the wait until
// the branch is in the tree, and the longest time the window's thread was
// held meanwhile (by the insertion that the view, its shown rows and the
// journal follow, and the events after it: the view's layout and paint);
// then the journal's batch taken on the window's thread, and the store's one
// transaction on the writer's thread; and the command's steps on their own:
// reading the file's entries, making the branch's requests, and the model's
// insertion without a window.
//
//   vl_bookmarksimport_bench [--links N] [--reps R] [--icons]
//
// N links (100,000 by default) as bench/bookmarkssample.h makes them, in
// folders of 100; with --icons each link carries a 1 KB icon. Each figure is
// the median of R runs (5 by default), each in a new window with a new store.
// Ends with exit code 1 when the import was not one insertion of every link
// and folder, or the store did not get them all.

#include "bench/benchsupport.h"
#include "bench/bookmarkssample.h"
#include "shell/mainwin.h"
#include "shell/treecommands.h"
#include "store/sessionjournal.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"
#include "support/fakebrowsercontrol.h"
#include "support/windowprobe.h"
#include "tree/bookmarksfile.h"
#include "tree/bookmarkstree.h"
#include "tree/nodemodel.h"
#include "web/webframe.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

#include <memory>

namespace {

QTextStream out(stdout);

} // namespace

int main(int argc, char *argv[])
{
    InstallQuietMessageHandler();
    QApplication app(argc, argv);
    TWebFrame::ControlFactory = FakeBrowserControl::factory();
    TBenchOptions options(QStringLiteral("vl_bookmarksimport_bench [--links N] [--reps R] [--icons]"),
                          { QStringLiteral("--links"), QStringLiteral("--reps") }, { QStringLiteral("--icons") });
    options.ParseOrExit();
    const int links = options.Number(QStringLiteral("--links"), 100000, 1);
    const int reps = options.Number(QStringLiteral("--reps"), 5, 1);
    const bool icons = options.Has(QStringLiteral("--icons"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bookmarks.html"));
    const QByteArray data = SampleBookmarksFile(links, icons);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            qFatal("cannot write the sample file");
    }
    QStringList errors;
    TTreeCommands::ChooseBookmarksFile = [&path](QWidget *, const auto &chosen) { chosen(path); };
    TMainWin::ShowError = [&errors](QWidget *, const QString &text) { errors.append(text); };

    QList<qint64> command, wait, held, batch, write, read, branch, model;
    qsizetype made = 0;
    bool sound = true;
    for (int r = 0; r < reps; ++r) {
        const QString storePath = dir.filePath(QStringLiteral("tree%1.sqlite").arg(r));
        auto store = std::make_unique<TSessionStore>();
        TStoredSession none;
        if (store->Open(storePath, &none).status != TStoreOpenResult::Created)
            qFatal("cannot make the store");
        auto *writer = new TStoreWriter(std::move(store));
        auto *window = new TMainWin;
        window->KeepSession(writer);
        window->resize(1000, 800);
        window->show();
        flushEvents();
        window->Journal()->Flush();
        writer->WaitForWrites();
        if (!Probe::OpenContextMenu(window, nullptr))
            qFatal("the context menu did not open");
        QSignalSpy inserted(window->Nodes(), &QAbstractItemModel::rowsInserted);

        QSignalSpy ended(Probe::Child<TTreeCommands>(window, QStringLiteral("TreeCommands")),
                         &TTreeCommands::bookmarksImportEnded);
        // The window's thread runs this timer every millisecond while
        // nothing else holds it: the longest gap between two of its turns is
        // the longest hold (to within a millisecond, without spinning beside
        // the worker).
        QElapsedTimer clock;
        qint64 lastTurn = 0;
        qint64 longest = 0;
        QTimer turns;
        turns.setTimerType(Qt::PreciseTimer);
        turns.setInterval(1);
        QObject::connect(&turns, &QTimer::timeout, &turns, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - lastTurn);
            lastTurn = now;
        });
        clock.start();
        command.append(timed([&] { Probe::Trigger(window, QStringLiteral("aImportBookmarks")); }));
        lastTurn = clock.nsecsElapsed();
        turns.start();
        while (ended.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        wait.append(clock.nsecsElapsed());
        flushEvents();
        turns.stop();
        held.append(longest);
        batch.append(timed([&] { window->Journal()->Flush(); }));
        write.append(timed([&] { writer->WaitForWrites(); }));
        made = window->Nodes()->NodeCount();
        sound = sound && inserted.size() == 1 && errors.isEmpty() && made == 1 + links + (links + 99) / 100;
        delete window;
        TSessionStore reopened;
        TStoredSession stored;
        reopened.Open(storePath, &stored);
        sound = sound && stored.nodes.size() == made;

        TBookmarksResult file;
        read.append(timed([&] { file = ReadBookmarksFile(data); }));
        TBookmarksBranch requests;
        branch.append(timed([&] { requests = BookmarksBranch(file, QStringLiteral("bookmarks"), QString()); }));
        TNodeModel bare;
        model.append(timed([&] { bare.AddBranch(nullptr, requests.nodes); }));
    }
    const auto ms = [](const QList<qint64> &values) { return median(values) / 1000000.0; };
    out << "vl_bookmarksimport_bench" << (icons ? ", with icons" : "") << ", QPA platform "
        << QGuiApplication::platformName() << "\n"
        << "links\tnodes\tfile MB\tcommand ms\tin tree ms\theld ms\tbatch ms\tstore ms\tread ms\tbranch ms"
           "\tmodel ms\n"
        << links << "\t" << made << "\t" << data.size() / 1048576.0 << "\t" << ms(command) << "\t" << ms(wait)
        << "\t" << ms(held) << "\t" << ms(batch) << "\t" << ms(write) << "\t" << ms(read) << "\t" << ms(branch) << "\t" << ms(model)
        << "\n";
    if (!sound) {
        out << "the import was not one insertion of every link and folder, or the store did not get them all\n";
        return 1;
    }
    return 0;
}
