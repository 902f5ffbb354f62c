// The tree model on its own and in the window, at 100,000 nodes by default:
//
//   restore   build a whole tree from records in one reset (what restoring a
//             saved session does) and show it in the window's view, fully
//             expanded; "call" is the restore, "events" the event pass that
//             lays the view out and paints it
//   memory    the heap the model takes per node beyond its strings: the
//             records share one address string, so the growth of the heap
//             while restoring is the nodes, their child lists and the id
//             lookup
//   move one  move one leaf to another parent in the shown, fully expanded
//             tree, call and event pass; and back
//
//   vl_model_bench [--nodes N] [--reps R] [--shape wide|deep|all]
//
// Shapes as in the other tree benchmarks: wide (N/100 roots with 99 children)
// and deep (N/100 chains of 100). Runs on the fake browser control, window
// shown.

#include "bench/benchsupport.h"
#include "shell/instancekeeper.h"
#include "shell/mainwin.h"
#include "support/fakebrowsercontrol.h"
#include "tree/nodemodel.h"
#include "web/webframe.h"

#include <QApplication>
#include <QTest>
#include <QTextStream>

#include <malloc.h>

namespace {

QTextStream out(stdout);

QList<TNodeRecord> makeRecords(int n, const QString &shape)
{
    // One address shared by every record: QString copies share their text.
    const QString address = QStringLiteral("http://www.example.com/section/page.html");
    QList<TNodeRecord> records;
    records.reserve(n);
    quint64 id = 0;
    for (int b = 0; b < n / 100; ++b) {
        const quint64 root = ++id;
        records.append({root, 0, b, address, {}, {}, 0, false, true});
        quint64 up = root;
        for (int k = 1; k < 100; ++k) {
            const bool wide = shape == QLatin1String("wide");
            const quint64 node = ++id;
            records.append({node, wide ? root : up, wide ? k - 1 : 0, address, {}, {}, 0, false, k < 99 && !wide});
            up = node;
        }
    }
    return records;
}

size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

QString ms(qint64 ns) { return QStringLiteral("%1").arg(double(ns) / 1e6, 8, 'f', 2); }

void run(int n, const QString &shape, int reps)
{
    const QList<TNodeRecord> records = makeRecords(n, shape);

    // Memory: a model outside any window.
    double perNode = 0;
    {
        TNodeModel model;
        const size_t before = heapInUse();
        model.Restore(records);
        const size_t after = heapInUse();
        perNode = double(after - before) / n;
    }

    QList<qint64> restoreCall, restoreEvents, moveCall, moveEvents;
    for (int r = 0; r < reps; ++r) {
        auto *win = new TMainWin;
        win->resize(1000, 700);
        win->Keeper()->NewInstance(false);
        win->show();
        if (!QTest::qWaitForWindowExposed(win))
            qFatal("the window was not exposed");
        flushEvents();
        restoreCall.append(timed([&] { win->Nodes()->Restore(records); }));
        restoreEvents.append(flushEvents());
        if (win->Nodes()->NodeCount() != n)
            qFatal("the tree was not restored");

        // A leaf in the middle of the tree moves under the first root and
        // back to the parent it came from.
        TNodeModel *nodes = win->Nodes();
        TWebTreeNode *leaf = nodes->Root(nodes->RootCount() / 2);
        while (leaf->ChildCount() > 0)
            leaf = leaf->ChildNode(leaf->ChildCount() / 2);
        TWebTreeNode *home = leaf->ParentNode();
        for (TWebTreeNode *to : {nodes->Root(0), home}) {
            moveCall.append(timed([&] { nodes->MoveNode(leaf, to); }));
            moveEvents.append(flushEvents());
            if (leaf->ParentNode() != to)
                qFatal("the leaf did not move");
        }
        delete win;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    out << QStringLiteral("%1 %2 | restore %3 (+events %4) slowest %5 | %6 bytes/node | move one %7 (+events %8) "
                          "slowest %9\n")
                   .arg(shape, -4)
                   .arg(n)
                   .arg(ms(median(restoreCall)))
                   .arg(ms(median(restoreEvents)))
                   .arg(ms(std::ranges::max(restoreCall) + std::ranges::max(restoreEvents)))
                   .arg(perNode, 0, 'f', 0)
                   .arg(ms(median(moveCall)))
                   .arg(ms(median(moveEvents)))
                   .arg(ms(std::ranges::max(moveCall) + std::ranges::max(moveEvents)));
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    InstallQuietMessageHandler();
    QApplication app(argc, argv);
    TBenchOptions options(QStringLiteral("vl_model_bench [--nodes N] [--reps R] [--shape wide|deep|all]"),
                          {QStringLiteral("--nodes"), QStringLiteral("--reps"), QStringLiteral("--shape")});
    options.ParseOrExit();
    const int n = options.Number(QStringLiteral("--nodes"), 100000, 100);
    const int reps = options.Number(QStringLiteral("--reps"), 5, 1);
    const QStringList allShapes{QStringLiteral("wide"), QStringLiteral("deep")};
    const QStringList shapes = options.OneOrAll(QStringLiteral("--shape"), allShapes, allShapes);
    TWebFrame::ControlFactory = FakeBrowserControl::factory();
    FakeBrowserControl::defaultSynchronous = true;
    for (const QString &shape : shapes)
        run(n, shape, reps);
    return 0;
}
