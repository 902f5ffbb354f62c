// Cost of one keystroke in the tree filter (Ctrl+Shift+F) on trees of up to
// 100,000 nodes, on the fake browser control: the key typed into the filter
// line (the filter decides, builds the filtered tree's model and the
// filtered view lays it out, expanded) and the event processing right after
// it (the repaint), then Esc, which shows the whole tree again. Goal: under
// 100 ms per keystroke, key and events together, the slowest included.
//
//   vl_filter_bench [--reps R] [--sizes 1000,10000,100000]
//                   [--shape wide|deep|flat|all] [--expanded|--collapsed|--both]
//                   [--words WORD,WORD]
//
// Shapes, N nodes each:
//   wide  N/100 root nodes with 99 children each
//   deep  N/100 chains of 100 nodes
//   flat  N root nodes
// Node k of branch b has the caption "Page b.k" and the address
// http://site<b>.example/<k>.html.
//
// The words typed, one key at a time, then deleted again with Backspace,
// then Esc:
//   narrow  "site42.example/7": the first keys match every node, the last
//           ones a few
//   none    "zq": the first key already hides every node
// Each figure is the median (and the worst) of R runs of the word.

#include "bench/benchsupport.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "support/fakebrowsercontrol.h"
#include "support/windowprobe.h"
#include "tree/treefilter.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTextStream>

#include <algorithm>

namespace {

QTextStream out(stdout);

struct TOptions
{
    int reps = 5;
    QList<int> sizes = {1000, 10000, 100000};
    QStringList shapes = {QStringLiteral("wide"), QStringLiteral("deep"), QStringLiteral("flat")};
    QList<bool> expanded = {true, false};
    QStringList words = {QStringLiteral("site42.example/7"), QStringLiteral("zq")};
};

qint64 worst(const QList<qint64> &values) { return values.isEmpty() ? -1 : *std::max_element(values.begin(), values.end()); }

QString ms(qint64 ns) { return QStringLiteral("%1").arg(double(ns) / 1e6, 8, 'f', 1); }

TMainWin *buildWindow(int n, const QString &shape, bool expanded)
{
    auto *win = new TMainWin;
    win->resize(1000, 700);
    win->Keeper()->NewInstance(false);
    TNodeModel *tree = win->Nodes();
    auto add = [](TWebTreeNode *parent, TNodeModel *tree, int b, int k) {
        return tree->AddNode(parent, QStringLiteral("http://site%1.example/%2.html").arg(b).arg(k),
                             QStringLiteral("Page %1.%2").arg(b).arg(k), {});
    };
    TWebTreeNode *last = nullptr;
    if (shape == QLatin1String("flat")) {
        for (int b = 0; b < n; ++b)
            last = add(nullptr, tree, b, 0);
    } else {
        for (int b = 0; b < n / 100; ++b) {
            TWebTreeNode *root = add(nullptr, tree, b, 0);
            TWebTreeNode *up = root;
            for (int k = 1; k < 100; ++k) {
                TWebTreeNode *node = add(shape == QLatin1String("wide") ? root : up, tree, b, k);
                up = node;
            }
            last = up;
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
    // A node in the middle is current, as after a click.
    TWebTreeNode *middle = tree->Root(tree->RootCount() / 2);
    if (!Probe::SelectNode(win, middle))
        qFatal("the middle node did not become current");
    Q_UNUSED(last);
    flushEvents();
    return win;
}

void runWord(TMainWin *win, const QString &word, int reps)
{
    QLineEdit *filterLine = Probe::Child<QLineEdit>(win, QStringLiteral("edtTreeFilter"));
    QList<qint64> key, events, total, backKey, backTotal, esc;
    int mostRows = 0;
    const TTreeFilter *filtered = Probe::Child<TNodeTreeView>(win, QStringLiteral("TreeFilterView"))->Filter();
    for (int r = 0; r < reps; ++r) {
        Probe::Action(win, QStringLiteral("aFilterTree"))->trigger();
        flushEvents();
        for (QChar ch : word) {
            const qint64 k = timed([&] { QTest::keyClick(filterLine, ch.toLatin1()); });
            const qint64 e = flushEvents();
            key.append(k);
            events.append(e);
            total.append(k + e);
            mostRows = std::max(mostRows, filtered->NodesShown());
        }
        for (int i = 0; i < word.size() - 1; ++i) {
            const qint64 k = timed([&] { QTest::keyClick(filterLine, Qt::Key_Backspace); });
            backKey.append(k);
            backTotal.append(k + flushEvents());
        }
        esc.append(timed([&] { QTest::keyClick(filterLine, Qt::Key_Escape); }) + flushEvents());
        if (win->TreeFiltered() || filterLine->isVisible())
            qFatal("Esc did not end the filter");
    }
    out << "    " << QStringLiteral("%1").arg(word, -18) << " typing: key " << ms(median(key)) << " events "
        << ms(median(events)) << " total " << ms(median(total)) << " worst " << ms(worst(total))
        << " | backspace: total " << ms(median(backTotal)) << " worst " << ms(worst(backTotal)) << " | Esc "
        << ms(median(esc)) << " worst " << ms(worst(esc)) << " | most rows shown " << mostRows << "\n";
    out.flush();
}

TOptions parseOptions()
{
    TBenchOptions parsed(QStringLiteral("vl_filter_bench [--reps R] [--sizes 1000,10000,100000] "
                                        "[--shape wide|deep|flat|all] [--expanded|--collapsed|--both] "
                                        "[--words WORD,WORD]"),
                         {QStringLiteral("--reps"), QStringLiteral("--sizes"), QStringLiteral("--shape"),
                          QStringLiteral("--words")},
                         {QStringLiteral("--expanded"), QStringLiteral("--collapsed"), QStringLiteral("--both")});
    parsed.ParseOrExit();
    TOptions options;
    options.reps = parsed.Number(QStringLiteral("--reps"), options.reps, 1);
    options.sizes = parsed.Numbers(QStringLiteral("--sizes"), options.sizes, 100);
    options.shapes = parsed.OneOrAll(QStringLiteral("--shape"), options.shapes, options.shapes);
    options.words = parsed.Words(QStringLiteral("--words"), options.words);
    options.expanded = parsed.Foldings(options.expanded);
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
    out << "vl_filter_bench on the fake browser control, QPA platform " << QGuiApplication::platformName() << ", "
        << options.reps << " runs of each word, per keystroke in ms (median; worst of all keys and runs)\n";
    for (const QString &shape : options.shapes) {
        for (bool expanded : options.expanded) {
            for (int n : options.sizes) {
                out << shape << ", " << (expanded ? "expanded" : "collapsed") << ", " << n << " nodes\n";
                out.flush();
                TMainWin *win = buildWindow(n, shape, expanded);
                // For comparison: the tree's view laying out the whole tree
                // once.
                QList<qint64> layout;
                TNodeTreeView *tree = Probe::Tree(win);
                for (int r = 0; r < options.reps; ++r)
                    layout.append(timed([&] { tree->doItemsLayout(); }));
                out << "    one layout of the whole tree by the view: " << ms(median(layout)) << "\n";
                for (const QString &word : options.words)
                    runWord(win, word, options.reps);
                delete win;
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
    return 0;
}
