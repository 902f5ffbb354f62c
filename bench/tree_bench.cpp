// Cost of the window's tree reports at the edge of a large tree, on the fake
// browser control: a navigation to a new child of the current node, a
// pre-read under it, and a switch to a sibling leaf without an instance; then
// the cost of deleting the whole tree. A report should cost the same whatever
// the size of the tree around it.
//
//   vl_tree_bench [--reps R] [--sizes 1000,10000,100000] [--shape wide|deep|all]
//                 [--expanded|--collapsed|--both] [--ops LIST] [--probe]
//                 [--collapse-first]
//
// Shapes, N nodes each:
//   wide  N/100 root nodes with 99 children each; the current node is the last
//         child of the last root (depth 2), its sibling the child before it.
//   deep  N/100 branches, each a chain of 99 nodes plus one extra leaf beside
//         the chain's last node; the current node is the last node of the
//         last chain (depth 99), its sibling the extra leaf.
// Branches are all expanded (as browsing leaves them: every navigation
// expands the way to its node) or all collapsed but the current one. The
// window is shown; run it with QT_QPA_PLATFORM=offscreen.
//
// Operations (--ops, comma-separated; all by default):
//   nav-first  DisplayNavigate to the first child of the current node (a leaf)
//   nav-next   DisplayNavigate to another child of the current node, which
//              already has an expanded child
//   pre-read   DisplayPreRead of a new address under the current node, which
//              is expanded already (the state every pre-read after the first
//              one finds)
//   switch     the sibling leaf selected in the tree and back, each a switch
//              to a node without an instance; "report" is the selection and
//              the switch it opens (the window's selection delay set to 0,
//              so the wait for it is left out)
//   delete     delete the window with its tree; clear() of a second tree
// Each figure is the median of R single timings: "report" is the call itself,
// "events" the event processing right after it (the tree's postponed layout
// and the repaint), timed on its own.
//
// Experiments that change the window from outside, to try remedies:
//   --collapse-first  collapse the current node right before nav-next and
//                     pre-read, timed with the report, so that the new row
//                     is appended under a collapsed node
//   --probe           single tree-widget calls at the edge

#include "bench/benchsupport.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "support/fakebrowsercontrol.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextStream>

#include <algorithm>

namespace {

QTextStream out(stdout);

struct TOptions
{
    // 0: 200 repetitions, 40 from 100,000 nodes on (single timings there
    // are milliseconds long and steady).
    int reps = 0;
    QList<int> sizes = {1000, 10000, 100000};
    QStringList shapes = {QStringLiteral("wide"), QStringLiteral("deep")};
    QList<bool> expanded = {true, false};
    QStringList ops = {QStringLiteral("nav-first"), QStringLiteral("nav-next"), QStringLiteral("pre-read"),
                       QStringLiteral("switch"), QStringLiteral("delete")};
    bool probe = false;
    bool collapseFirst = false;
};

struct TSamples
{
    QList<qint64> report;
    QList<qint64> events;
};

// A window whose tree holds the shape, the edge node current with the
// window's instance.
class TBench
{
public:
    TMainWin *win = nullptr;
    TWebTreeNode *edge = nullptr;    // current node at the end of the last branch
    TWebTreeNode *sibling = nullptr; // a leaf beside it, without an instance
    qint64 buildNs = 0;

    TBench(int n, const QString &shape, bool expanded, const TOptions &options)
        : m_options(options)
    {
        QElapsedTimer clock;
        clock.start();
        win = new TMainWin;
        win->resize(1000, 700);
        win->Keeper()->NewInstance(false);
        TNodeModel *tree = win->Nodes();
        const int branches = std::max(1, n / 100);
        for (int b = 0; b < branches; ++b) {
            const QString site = QStringLiteral("http://site%1.example/").arg(b);
            TWebTreeNode *root = tree->AddNode(nullptr, site, site, {});
            tree->SetIconIndex(root, 7);
            if (shape == QLatin1String("wide")) {
                for (int c = 0; c < 99; ++c) {
                    sibling = edge;
                    edge = addChild(root, site + QStringLiteral("p%1").arg(c));
                }
            } else {
                TWebTreeNode *up = root;
                TWebTreeNode *beforeLast = nullptr;
                for (int d = 1; d < 99; ++d) {
                    beforeLast = up;
                    up = addChild(up, site + QStringLiteral("d%1").arg(d));
                }
                edge = up;
                sibling = addChild(beforeLast, site + QStringLiteral("leaf"));
            }
        }
        if (expanded) {
            tree->ForEachNode([tree](TWebTreeNode *node, int) {
                if (node->ChildCount() > 0)
                    tree->SetExpanded(node, true);
            });
        }
        win->show();
        if (!QTest::qWaitForWindowExposed(win))
            qFatal("the window was not exposed");
        // The edge becomes current as a click would make it: the window's own
        // instance moves onto it and opens its address.
        if (!Probe::SelectNode(win, edge))
            qFatal("the edge node did not become current");
        flushEvents();
        buildNs = clock.nsecsElapsed();
        if (win->CurrentNode() != edge || !edge->WebFrame())
            qFatal("the edge node did not become current");
    }

    ~TBench() { delete win; }

    static TWebTreeNode *addChild(TWebTreeNode *parent, const QString &address)
    {
        return parent->Model()->AddNode(parent, address, address, {});
    }

    // DisplayNavigate to a new child of the edge. With existingChild the edge
    // holds an expanded child already (the new node is its second child);
    // otherwise the edge is a collapsed leaf. Afterwards the window goes back
    // to the edge and the new node is removed, untimed.
    TSamples navigate(int reps, bool existingChild)
    {
        TSamples s;
        TWebTreeNode *first = existingChild ? addChild(edge, edge->URL() + QStringLiteral("/first")) : nullptr;
        for (int i = 0; i < reps; ++i) {
            win->Nodes()->SetExpanded(edge, existingChild);
            flushEvents();
            const QString address = edge->URL() + QStringLiteral("/next%1").arg(i);
            s.report.append(timed([&] {
                collapseFirst(existingChild);
                Probe::Display(win)->DisplayNavigate(address);
            }));
            s.events.append(flushEvents());
            auto *added = win->CurrentNode();
            if (added == edge || added->ParentNode() != edge || !edge->Expanded())
                qFatal("DisplayNavigate did not make a new child current");
            Probe::Display(win)->DisplayNavigate(edge->URL());
            if (win->CurrentNode() != edge)
                qFatal("DisplayNavigate did not go back to the edge");
            win->Nodes()->RemoveNode(added);
        }
        if (first)
            win->Nodes()->RemoveNode(first);
        win->Nodes()->SetExpanded(edge, false);
        flushEvents();
        return s;
    }

    // DisplayPreRead of a new address under the edge, which has an expanded
    // pre-read child already; the new node is removed again, untimed.
    TSamples preRead(int reps)
    {
        TSamples s;
        TWebTreeNode *first = addChild(edge, QStringLiteral("http://other.example/first.html"));
        for (int i = 0; i < reps; ++i) {
            win->Nodes()->SetExpanded(edge, true);
            flushEvents();
            const QString address = QStringLiteral("http://other.example/later%1.html").arg(i);
            s.report.append(timed([&] {
                collapseFirst(true);
                Probe::Display(win)->DisplayPreRead(address);
            }));
            s.events.append(flushEvents());
            if (edge->ChildCount() != 2 || !edge->Expanded() || win->CurrentNode() != edge)
                qFatal("DisplayPreRead did not add one node under the edge");
            win->Nodes()->RemoveNode(edge->ChildNode(1));
        }
        win->Nodes()->RemoveNode(first);
        win->Nodes()->SetExpanded(edge, false);
        flushEvents();
        return s;
    }

    // The selection moves to the sibling leaf and back, each a switch to a
    // node without an instance: the visible instance moves over and opens
    // the node's address through its history.
    TSamples switchNodes(int reps)
    {
        TSamples s;
        TNodeTreeView *tree = Probe::Tree(win);
        QTimer *delay = Probe::Child<QTimer>(win, QStringLiteral("SelectionTimer"));
        const int interval = delay->interval();
        delay->setInterval(0);
        for (int i = 0; i < reps; ++i) {
            TWebTreeNode *target = (i % 2 == 0) ? sibling : edge;
            s.report.append(timed([&] {
                tree->SetCurrentNode(target);
                while (win->CurrentNode() != target)
                    QCoreApplication::processEvents();
            }));
            s.events.append(flushEvents());
            if (win->CurrentNode() != target || !target->WebFrame())
                qFatal("the switch did not reach the node");
        }
        delay->setInterval(interval);
        if (win->CurrentNode() != edge) {
            if (!Probe::SelectNode(win, edge))
                qFatal("the edge node did not become current");
            flushEvents();
        }
        return s;
    }

    // Single tree-widget calls at the edge, for locating a cost.
    void probe(int reps)
    {
        TNodeTreeView *tree = Probe::Tree(win);
        TNodeModel *nodes = win->Nodes();
        TWebTreeNode *parent = edge->ParentNode();
        TWebTreeNode *farNode = nodes->Root(0);
        QList<qint64> select, scroll, expandAgain, icon, farIcon, farIconCold, insert, insertEvents, insertExpanded,
            insertExpandedEvents, remove;
        for (int i = 0; i < reps; ++i) {
            TWebTreeNode *target = (i % 2 == 0) ? sibling : edge;
            select.append(timed([&] { tree->SetCurrentNode(target); }));
            scroll.append(timed([&] { tree->ScrollToNode(target); }));
            expandAgain.append(timed([&] { nodes->SetExpanded(parent, true); }));
            icon.append(timed([&] { nodes->SetIconIndex(edge, i % 2 ? 7 : 0); }));
            farIcon.append(timed([&] { nodes->SetIconIndex(farNode, i % 2 ? 0 : 7); }));
            flushEvents();
            // A new row under a collapsed leaf, then under an expanded node;
            // the second one invalidates the tree's layout and row heights.
            TWebTreeNode *added = nullptr;
            TWebTreeNode *second = nullptr;
            win->Nodes()->SetExpanded(edge, false);
            flushEvents();
            insert.append(timed([&] { added = addChild(edge, QStringLiteral("x://probe")); }));
            insertEvents.append(flushEvents());
            win->Nodes()->SetExpanded(edge, true);
            flushEvents();
            insertExpanded.append(timed([&] { second = addChild(edge, QStringLiteral("x://probe2")); }));
            insertExpandedEvents.append(flushEvents());
            farIconCold.append(timed([&] { nodes->SetIconIndex(farNode, i % 2 ? 7 : 0); }));
            remove.append(timed([&] { nodes->RemoveNode(second); }));
            nodes->RemoveNode(added);
            win->Nodes()->SetExpanded(edge, false);
            flushEvents();
        }
        tree->SetCurrentNode(edge);
        flushEvents();
        out << QStringLiteral("    probe (median ns): setCurrentItem %1 | scrollToItem %2 | setExpanded(already) %3 | "
                              "SetIconIndex at the edge %4 | SetIconIndex on the first root %5, right after a "
                              "relayout %6\n"
                              "    probe (median ns): new row under a collapsed leaf %7 (+events %8) | new row under "
                              "an expanded node %9 (+events %10) | delete a leaf %11\n")
                   .arg(median(select))
                   .arg(median(scroll))
                   .arg(median(expandAgain))
                   .arg(median(icon))
                   .arg(median(farIcon))
                   .arg(median(farIconCold))
                   .arg(median(insert))
                   .arg(median(insertEvents))
                   .arg(median(insertExpanded))
                   .arg(median(insertExpandedEvents))
                   .arg(median(remove));
    }

    // Deletes the window with its tree and instances; returns nanoseconds.
    qint64 destroy()
    {
        return timed([&] {
            delete win;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            win = nullptr;
        });
    }

    // Empties the tree in place; returns nanoseconds. The window goes after.
    qint64 clearTree()
    {
        return timed([&] {
            win->Nodes()->Clear();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
    }

private:
    void collapseFirst(bool expandedNow)
    {
        if (m_options.collapseFirst && expandedNow)
            win->Nodes()->SetExpanded(edge, false);
    }

    const TOptions &m_options;
};

QString cell(qint64 value, int width = 10)
{
    return value < 0 ? QStringLiteral("%1").arg(QStringLiteral("-"), width) : QStringLiteral("%1").arg(value, width);
}

QString msCell(qint64 nanoseconds, int width = 9)
{
    return nanoseconds < 0 ? QStringLiteral("%1").arg(QStringLiteral("-"), width)
                           : QStringLiteral("%1").arg(double(nanoseconds) / 1e6, width, 'f', 1);
}

void runShape(const TOptions &options, const QString &shape, bool expanded)
{
    out << "\nshape " << shape
        << (shape == QLatin1String("wide") ? " (N/100 roots x 99 children, edge at depth 2)"
                                           : " (N/100 chains of 99 + 1 leaf, edge at depth 99)")
        << ", branches " << (expanded ? "all expanded" : "collapsed but the edge's") << ", "
        << (options.reps ? QString::number(options.reps) : QStringLiteral("200 (40 from N=100000)"))
        << " reps, medians"
        << (options.collapseFirst ? ", current node collapsed before nav-next/pre-read" : "") << "\n";
    out << "                     |              report call, ns              |          events after the report, ns"
           "      |\n";
    out << "        N   build ms | nav-first  nav-next  pre-read    switch | nav-first  nav-next  pre-read    switch"
           " | delete ms  clear ms\n";
    out.flush();
    const auto wants = [&](const char *op) { return options.ops.contains(QLatin1String(op)); };
    for (int n : options.sizes) {
        const int reps = options.reps ? options.reps : (n >= 100000 ? 40 : 200);
        TSamples navFirst, navNext, pre, sw;
        qint64 build = 0;
        qint64 del = -1;
        qint64 clr = -1;
        {
            TBench bench(n, shape, expanded, options);
            build = bench.buildNs;
            if (wants("nav-first"))
                navFirst = bench.navigate(reps, false);
            if (wants("nav-next"))
                navNext = bench.navigate(reps, true);
            if (wants("pre-read"))
                pre = bench.preRead(reps);
            if (wants("switch"))
                sw = bench.switchNodes(reps);
            if (options.probe)
                bench.probe(reps);
            if (wants("delete"))
                del = bench.destroy();
        }
        if (wants("delete")) {
            TBench bench(n, shape, expanded, options);
            clr = bench.clearTree();
        }
        out << QStringLiteral("%1").arg(n, 9) << "  " << msCell(build) << " |" << cell(median(navFirst.report))
            << cell(median(navNext.report)) << cell(median(pre.report)) << cell(median(sw.report)) << " |"
            << cell(median(navFirst.events)) << cell(median(navNext.events)) << cell(median(pre.events))
            << cell(median(sw.events)) << " |" << msCell(del) << " " << msCell(clr) << "\n";
        out.flush();
    }
}

TOptions parseOptions()
{
    TBenchOptions parsed(QStringLiteral("vl_tree_bench [--reps R] [--sizes 1000,10000,100000] [--shape wide|deep|all] "
                                        "[--expanded|--collapsed|--both] "
                                        "[--ops nav-first,nav-next,pre-read,switch,delete] [--probe] "
                                        "[--collapse-first]"),
                         {QStringLiteral("--reps"), QStringLiteral("--sizes"), QStringLiteral("--shape"),
                          QStringLiteral("--ops")},
                         {QStringLiteral("--expanded"), QStringLiteral("--collapsed"), QStringLiteral("--both"),
                          QStringLiteral("--probe"), QStringLiteral("--collapse-first")});
    parsed.ParseOrExit();
    TOptions options;
    options.reps = parsed.Number(QStringLiteral("--reps"), options.reps, 1);
    options.sizes = parsed.Numbers(QStringLiteral("--sizes"), options.sizes, 200);
    options.shapes = parsed.OneOrAll(QStringLiteral("--shape"), options.shapes, options.shapes);
    const QStringList allOps = options.ops;
    options.ops = parsed.Words(QStringLiteral("--ops"), options.ops);
    for (const QString &op : std::as_const(options.ops)) {
        if (!allOps.contains(op))
            parsed.Fail(QStringLiteral("unknown operation ") + op);
    }
    options.expanded = parsed.Foldings(options.expanded);
    options.probe = parsed.Has(QStringLiteral("--probe"));
    options.collapseFirst = parsed.Has(QStringLiteral("--collapse-first"));
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    InstallQuietMessageHandler();
    QApplication app(argc, argv);
    const TOptions options = parseOptions();
    TWebFrame::ControlFactory = FakeBrowserControl::factory();
    FakeBrowserControl::defaultSynchronous = true;
    out << "vl_tree_bench on the fake browser control, QPA platform " << QGuiApplication::platformName() << "\n";
    for (const QString &shape : options.shapes) {
        for (bool expanded : options.expanded)
            runShape(options, shape, expanded);
    }
    return 0;
}
