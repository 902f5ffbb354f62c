// Cost of the tree-editing commands in a large, fully expanded tree, on the
// fake browser control: delete one leaf, delete a branch of 1,000 nodes, move
// a branch of 1,000 nodes to the root level. Each command goes through the
// window's handler (the context node set as a right click sets it, the tree
// focused). The cost should grow with the branch, not with the tree.
//
//   vl_edit_bench [--reps R] [--sizes 1000,10000,100000] [--shape wide|deep|all]
//                 [--branch 1000]
//
// Shapes as in vl_tree_bench: wide (N/100 roots x 99 children), deep (N/100
// chains of 99 nodes plus a leaf); every branch expanded, the current node at
// the end of the last branch. The branch operated on is built under the first
// root before each repetition (untimed): a node with 9 chains of 111 nodes,
// expanded. Each figure is the median of R timings: "call" is the handler,
// "events" the event processing right after it (the view's delayed layout and
// repaint); the line below gives the slowest repetition, call and events
// together. Run it with QT_QPA_PLATFORM=offscreen.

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

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

TWebTreeNode *addChild(TWebTreeNode *parent, const QString &address)
{
    return parent->Model()->AddNode(parent, address, address, {});
}

// Expands every node of the branch that has children.
void expandBranch(TWebTreeNode *top)
{
    TNodeModel::ForEachInBranch(top, [](TWebTreeNode *node, int) {
        if (node->ChildCount() > 0)
            node->Model()->SetExpanded(node, true);
    });
}

struct TSamples
{
    QList<qint64> call;
    QList<qint64> events;
};

class TBench
{
public:
    TMainWin *win = nullptr;
    TWebTreeNode *edge = nullptr;
    TWebTreeNode *firstRoot = nullptr;
    int branchSize = 1000;

    TBench(int n, const QString &shape)
    {
        win = new TMainWin;
        win->resize(1000, 700);
        win->Keeper()->NewInstance(false);
        TNodeModel *tree = win->Nodes();
        const int branches = std::max(1, n / 100);
        for (int b = 0; b < branches; ++b) {
            const QString site = QStringLiteral("http://site%1.example/").arg(b);
            TWebTreeNode *root = tree->AddNode(nullptr, site, site, {});
            if (!firstRoot)
                firstRoot = root;
            if (shape == QLatin1String("wide")) {
                for (int c = 0; c < 99; ++c)
                    edge = addChild(root, site + QStringLiteral("p%1").arg(c));
            } else {
                TWebTreeNode *up = root;
                TWebTreeNode *beforeLast = nullptr;
                for (int d = 1; d < 99; ++d) {
                    beforeLast = up;
                    up = addChild(up, site + QStringLiteral("d%1").arg(d));
                }
                edge = up;
                addChild(beforeLast, site + QStringLiteral("leaf"));
            }
        }
        for (int i = 0; i < tree->RootCount(); ++i)
            expandBranch(tree->Root(i));
        win->show();
        win->activateWindow();
        if (!QTest::qWaitForWindowExposed(win))
            qFatal("the window was not exposed");
        if (!Probe::SelectNode(win, edge))
            qFatal("the edge node did not become current");
        flushEvents();
        Probe::Tree(win)->setFocus();
    }
    ~TBench() { delete win; }

    // A branch of branchSize nodes under the first root, expanded.
    TWebTreeNode *makeBranch()
    {
        TWebTreeNode *top = addChild(firstRoot, QStringLiteral("x://branch"));
        const int chains = 9;
        const int perChain = (branchSize - 1) / chains;
        for (int c = 0; c < chains; ++c) {
            TWebTreeNode *up = top;
            for (int d = 0; d < perChain; ++d)
                up = addChild(up, QStringLiteral("x://branch/%1/%2").arg(c).arg(d));
        }
        expandBranch(top);
        flushEvents();
        return top;
    }

    // Opens the context menu on the node and closes it, as a right click
    // and Esc do. The tree's commands act only while the tree has the focus,
    // which comes back to it once the window is active again after the
    // menu: wait for that, or the command does nothing.
    void context(TWebTreeNode *node)
    {
        if (!Probe::OpenContextMenu(win, node))
            qFatal("the context menu did not open for the node");
        TNodeTreeView *tree = Probe::Tree(win);
        if (!tree->hasFocus()) {
            win->activateWindow();
            tree->setFocus();
            if (!QTest::qWaitFor([tree] { return tree->hasFocus(); }, 5000))
                qFatal("the tree did not get the focus back after the context menu");
        }
    }

    TSamples deleteLeaf(int reps)
    {
        TSamples s;
        QAction *deleteAction = Probe::Action(win, QStringLiteral("aDelete"));
        for (int i = 0; i < reps; ++i) {
            // A leaf in the middle of the tree, away from the current node.
            auto *root = win->Nodes()->Root(win->Nodes()->RootCount() / 2);
            TWebTreeNode *leaf = root;
            while (leaf->ChildCount() > 0)
                leaf = leaf->ChildNode(leaf->ChildCount() / 2);
            TWebTreeNode *doomed = leaf;
            const quint64 doomedId = doomed->Id();
            context(doomed);
            s.call.append(timed([&] { deleteAction->trigger(); }));
            s.events.append(flushEvents());
            if (win->ContextNode() || win->Nodes()->NodeById(doomedId))
                qFatal("the leaf was not deleted");
            // Put one back so that the tree keeps its size.
            addChild(static_cast<TWebTreeNode *>(root), QStringLiteral("x://again%1").arg(i));
            flushEvents();
        }
        return s;
    }

    TSamples deleteBranch(int reps)
    {
        TSamples s;
        QAction *deleteAction = Probe::Action(win, QStringLiteral("aDelete"));
        for (int i = 0; i < reps; ++i) {
            TWebTreeNode *top = makeBranch();
            const int before = firstRoot->ChildCount();
            context(top);
            s.call.append(timed([&] { deleteAction->trigger(); }));
            s.events.append(flushEvents());
            if (firstRoot->ChildCount() != before - 1)
                qFatal("the branch was not deleted");
        }
        return s;
    }

    TSamples moveBranch(int reps)
    {
        TSamples s;
        QAction *newBranchAction = Probe::Action(win, QStringLiteral("aNewBranch"));
        TNodeModel *tree = win->Nodes();
        for (int i = 0; i < reps; ++i) {
            TWebTreeNode *top = makeBranch();
            context(top);
            s.call.append(timed([&] { newBranchAction->trigger(); }));
            s.events.append(flushEvents());
            if (tree->Root(tree->RootCount() - 1) != top || !top->Expanded())
                qFatal("the branch was not moved to the root level");
            tree->RemoveNode(top);
            flushEvents();
        }
        return s;
    }

private:
};

QString msCell(qint64 nanoseconds, int width = 9)
{
    return nanoseconds < 0 ? QStringLiteral("%1").arg(QStringLiteral("-"), width)
                           : QStringLiteral("%1").arg(double(nanoseconds) / 1e6, width, 'f', 2);
}

// The slowest repetition, call and events together.
qint64 slowest(const TSamples &s)
{
    qint64 worst = -1;
    for (qsizetype i = 0; i < s.call.size() && i < s.events.size(); ++i)
        worst = std::max(worst, s.call.at(i) + s.events.at(i));
    return worst;
}

} // namespace

int main(int argc, char *argv[])
{
    InstallQuietMessageHandler();
    QApplication app(argc, argv);
    TBenchOptions options(QStringLiteral("vl_edit_bench [--reps R] [--sizes 1000,10000,100000] "
                                         "[--shape wide|deep|all] [--branch 1000]"),
                          {u"--reps"_s, u"--sizes"_s, u"--shape"_s, u"--branch"_s});
    options.ParseOrExit();
    const int reps = options.Number(u"--reps"_s, 15, 1);
    const int branch = options.Number(u"--branch"_s, 1000, 10);
    const QList<int> sizes = options.Numbers(u"--sizes"_s, {1000, 10000, 100000}, 200);
    const QStringList allShapes = {u"wide"_s, u"deep"_s};
    const QStringList shapes = options.OneOrAll(u"--shape"_s, allShapes, allShapes);
    TWebFrame::ControlFactory = FakeBrowserControl::factory();
    FakeBrowserControl::defaultSynchronous = true;
    out << "vl_edit_bench on the fake browser control, QPA platform " << QGuiApplication::platformName() << ", "
        << reps << " reps, medians in ms, branch of " << branch << " nodes\n";
    for (const QString &shape : shapes) {
        out << "\nshape " << shape << ", all expanded\n";
        out << "        N | delete leaf   +events | delete branch   +events | move branch   +events\n";
        for (int n : sizes) {
            TBench bench(n, shape);
            bench.branchSize = branch;
            const TSamples leaf = bench.deleteLeaf(reps);
            const TSamples del = bench.deleteBranch(reps);
            const TSamples move = bench.moveBranch(reps);
            out << QStringLiteral("%1").arg(n, 9) << " |  " << msCell(median(leaf.call)) << " " << msCell(median(leaf.events))
                << " |    " << msCell(median(del.call)) << " " << msCell(median(del.events)) << " |  "
                << msCell(median(move.call)) << " " << msCell(median(move.events)) << "\n";
            out << "  slowest |  " << msCell(slowest(leaf)) << "           |    " << msCell(slowest(del))
                << "           |  " << msCell(slowest(move)) << "   (call + events)\n";
            out.flush();
        }
    }
    return 0;
}
