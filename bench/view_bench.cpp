// Cost of the tree view's layout after one change in a large, fully expanded
// tree: the model alone and a TNodeTreeView over it, shown, without the
// window around them.
//
//   vl_view_bench [--reps R] [--sizes 1000,100000] [--shape wide|deep|all]
//                 [--view node|list|tree]
//
// Shapes, N nodes each (as vl_tree_bench builds them):
//   wide  N/100 root nodes with 99 children each
//   deep  N/100 branches, each a chain of 99 nodes plus one extra leaf beside
//         the chain's last node
// Every node with children is expanded. The leaf changed is the last child
// of the middle branch (wide) or the extra leaf of the middle chain (deep);
// the view shows it, its sibling current.
//
// Operations:
//   delete  the leaf removed (it is added again afterwards, untimed)
//   move    the leaf moved under the first root node (moved back, untimed)
// Each figure is the median of R single timings in milliseconds: "model" is
// the model's call (the shown rows follow it inside the call), "layout" the
// event processing right after it, in which the view lays its rows out and
// repaints, and "total" their sum per repetition.
// Goal: total under 5 ms at 100,000 nodes.
//
// --view picks the view over the rows: node (TNodeTreeView, the default),
// or, to compare the layouts of Qt's views alone, a plain QListView with
// uniform item sizes or a plain QTreeView with uniform row heights and no
// root decoration over the same list of shown rows (TShownRows).

#include "bench/benchsupport.h"
#include "shell/nodetreeview.h"
#include "tree/nodemodel.h"
#include "tree/shownrows.h"
#include "tree/webtreenode.h"

#include <QApplication>
#include <QListView>
#include <QTreeView>
#include <QTest>
#include <QTextStream>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

struct TFigures
{
    QList<qint64> model;
    QList<qint64> layout;
    QList<qint64> total;
};

class TViewBench
{
public:
    TNodeModel model;
    TNodeTreeView view;
    // The plain view compared, over its own list of the shown rows.
    TShownRows plainRows;
    QAbstractItemView *plain = nullptr;
    TWebTreeNode *leaf = nullptr;
    TWebTreeNode *leafParent = nullptr;

    TViewBench(int n, const QString &shape, const QString &kind)
    {
        const int branches = std::max(1, n / 100);
        for (int b = 0; b < branches; ++b) {
            const QString site = QStringLiteral("http://site%1.example/").arg(b);
            TWebTreeNode *root = model.AddNode(nullptr, site, site, {});
            TWebTreeNode *last = nullptr;
            if (shape == QLatin1String("wide")) {
                for (int c = 0; c < 99; ++c)
                    last = model.AddNode(root, site + QStringLiteral("p%1").arg(c), QString(), {});
            } else {
                TWebTreeNode *up = root;
                TWebTreeNode *beforeLast = root;
                for (int d = 1; d < 99; ++d) {
                    beforeLast = up;
                    up = model.AddNode(up, site + QStringLiteral("d%1").arg(d), QString(), {});
                }
                last = model.AddNode(beforeLast, site + QStringLiteral("leaf"), QString(), {});
            }
            if (b == branches / 2)
                leaf = last;
        }
        model.ForEachNode([this](TWebTreeNode *node, int) {
            if (node->ChildCount() > 0)
                model.SetExpanded(node, true);
        });
        leafParent = leaf->ParentNode();
        // As the window sets its tree up.
        view.setIndentation(19);
        view.setIconSize(QSize(16, 16));
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.SetNodeModel(&model);
        QAbstractItemView *shown = &view;
        if (kind == QLatin1String("list")) {
            auto *list = new QListView;
            list->setUniformItemSizes(true);
            plain = list;
        } else if (kind == QLatin1String("tree")) {
            auto *tree = new QTreeView;
            tree->setHeaderHidden(true);
            tree->setRootIsDecorated(false);
            tree->setItemsExpandable(false);
            tree->setUniformRowHeights(true);
            tree->setIndentation(19);
            plain = tree;
        }
        if (plain) {
            plainRows.SetSource(&model);
            plain->setModel(&plainRows);
            plain->setIconSize(QSize(16, 16));
            plain->setSelectionMode(QAbstractItemView::SingleSelection);
            shown = plain;
        }
        shown->resize(300, 700);
        shown->show();
        if (!QTest::qWaitForWindowExposed(shown))
            qFatal("the view was not exposed");
        if (plain) {
            plain->setCurrentIndex(plainRows.IndexOf(leafParent->ChildNode(leafParent->ChildCount() - 2)));
        } else {
            view.SetCurrentNode(leafParent->ChildNode(leafParent->ChildCount() - 2));
        }
        scrollToLeaf();
        flushEvents();
    }

    ~TViewBench() { delete plain; }

    void scrollToLeaf()
    {
        if (plain)
            plain->scrollTo(plainRows.IndexOf(leaf));
        else
            view.ScrollToNode(leaf);
    }
    int rowOf(const TWebTreeNode *node) const { return plain ? plainRows.RowOf(node) : view.IndexOf(node).row(); }

    void deleteLeaf(TFigures &f)
    {
        const QString address = leaf->URL();
        const qint64 model = timed([&] { this->model.RemoveNode(leaf); });
        const qint64 layout = flushEvents();
        record(f, model, layout);
        leaf = this->model.AddNode(leafParent, address, QString(), {});
        flushEvents();
        if (rowOf(leaf) < 0)
            qFatal("the leaf was not shown again");
    }

    void moveLeaf(TFigures &f)
    {
        TWebTreeNode *to = model.Root(0);
        const qint64 model = timed([&] {
            if (!this->model.MoveNode(leaf, to))
                qFatal("the leaf was not moved");
        });
        const qint64 layout = flushEvents();
        record(f, model, layout);
        if (leaf->ParentNode() != to || rowOf(leaf) < 0)
            qFatal("the leaf was not moved in the view");
        this->model.MoveNode(leaf, leafParent);
        scrollToLeaf();
        flushEvents();
    }

private:
    static void record(TFigures &f, qint64 model, qint64 layout)
    {
        f.model.append(model);
        f.layout.append(layout);
        f.total.append(model + layout);
    }
};

QString ms(qint64 nanoseconds) { return QStringLiteral("%1").arg(double(nanoseconds) / 1e6, 9, 'f', 2); }

} // namespace

int main(int argc, char *argv[])
{
    InstallQuietMessageHandler();
    QApplication app(argc, argv);
    TBenchOptions options(u"vl_view_bench [--reps R] [--sizes 1000,100000] [--shape wide|deep|all] "
                          u"[--view node|list|tree]"_s,
                          {u"--reps"_s, u"--sizes"_s, u"--shape"_s, u"--view"_s});
    options.ParseOrExit();
    const int reps = options.Number(u"--reps"_s, 40, 1);
    const QList<int> sizes = options.Numbers(u"--sizes"_s, {1000, 100000}, 200);
    const QStringList allShapes = {u"wide"_s, u"deep"_s};
    const QStringList shapes = options.OneOrAll(u"--shape"_s, allShapes, allShapes);
    const QString kind = options.Text(u"--view"_s, u"node"_s);
    if (!QStringList{u"node"_s, u"list"_s, u"tree"_s}.contains(kind))
        options.Fail(u"--view takes node, list or tree, not "_s + kind);
    out << "vl_view_bench, view " << kind << ", QPA platform " << QGuiApplication::platformName() << ", " << reps
        << " reps, medians in ms, every branch expanded\n";
    out << "shape         N |   delete: model    layout     total |     move: model    layout     total\n";
    for (const QString &shape : shapes) {
        for (int n : sizes) {
            TViewBench bench(n, shape, kind);
            TFigures deleted, moved;
            for (int i = 0; i < reps; ++i) {
                bench.deleteLeaf(deleted);
                bench.moveLeaf(moved);
            }
            out << QStringLiteral("%1").arg(shape, -5) << QStringLiteral("%1").arg(n, 10) << " | "
                << QStringLiteral("%1").arg(QString(), 7) << ms(median(deleted.model)) << " "
                << ms(median(deleted.layout)) << " " << ms(median(deleted.total)) << " | "
                << QStringLiteral("%1").arg(QString(), 7) << ms(median(moved.model)) << " "
                << ms(median(moved.layout)) << " " << ms(median(moved.total)) << "\n";
            out.flush();
        }
    }
    return 0;
}
