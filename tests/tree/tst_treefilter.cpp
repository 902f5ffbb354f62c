// Which nodes a filter text leaves visible, and the changes a view must make
// from one text to the next.

#include "tree/treefilter.h"
#include "tree/nodemodel.h"

#include <QSet>
#include <QTest>

namespace {

// The rows a view would have hidden, as the tests apply the changes.
QSet<const TWebTreeNode *> g_hidden;

// Builds nodes from "Caption@address[child,child],Next@address" under parent
// (none for the top level).
void build(TNodeModel *tree, TWebTreeNode *parent, const QString &shape, int &pos)
{
    while (pos < shape.size()) {
        int end = pos;
        while (end < shape.size() && !QStringLiteral("[],").contains(shape.at(end)))
            ++end;
        const QStringList parts = shape.mid(pos, end - pos).split(QLatin1Char('@'));
        TWebTreeNode *node = tree->AddNode(parent, parts.value(1), parts.value(0), {});
        pos = end;
        if (pos < shape.size() && shape.at(pos) == QLatin1Char('[')) {
            ++pos;
            build(tree, node, shape, pos);
        }
        if (pos < shape.size() && shape.at(pos) == QLatin1Char(']')) {
            ++pos;
            return;
        }
        if (pos < shape.size() && shape.at(pos) == QLatin1Char(','))
            ++pos;
    }
}

void build(TNodeModel *tree, const QString &shape)
{
    g_hidden.clear();
    int pos = 0;
    build(tree, nullptr, shape, pos);
}

QStringList captions(const QList<TWebTreeNode *> &items)
{
    QStringList list;
    for (TWebTreeNode *item : items)
        list.append(item->Caption());
    list.sort();
    return list;
}

// The nodes a view shows: not hidden themselves nor below a hidden node.
QStringList shownAfter(TNodeModel *tree)
{
    QStringList shown;
    tree->ForEachNode([&](TWebTreeNode *node, int) {
        bool visible = true;
        for (TWebTreeNode *up = node; up; up = up->ParentNode())
            visible = visible && !g_hidden.contains(up);
        if (visible)
            shown.append(node->Caption());
    });
    shown.sort();
    return shown;
}

void applyChanges(const TTreeFilter::TChanges &changes)
{
    for (TWebTreeNode *item : changes.Show)
        g_hidden.remove(item);
    for (TWebTreeNode *item : changes.Hide)
        g_hidden.insert(item);
}

const QString History = QStringLiteral(
    "Home@http://home.example/[News@http://news.example/today[Weather@http://news.example/weather,"
    "Sport@http://news.example/sport[Results@http://scores.example/r]],Docs@http://docs.example/],"
    "Mail@http://mail.example/inbox,Qt Manual@https://doc.qt.io/");

} // namespace

class TestTreeFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void visibleNodes_data()
    {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("caption of a leaf keeps its ancestors")
            << History << "weather" << QStringList{"Home", "News", "Weather"};
        QTest::newRow("address only") << History << "scores" << QStringList{"Home", "News", "Results", "Sport"};
        QTest::newRow("case ignored in caption") << History << "qT mAN" << QStringList{"Qt Manual"};
        QTest::newRow("case ignored in address") << History << "MAIL.EXAMPLE" << QStringList{"Mail"};
        QTest::newRow("inner node without its children") << History << "sport" << QStringList{"Home", "News", "Sport"};
        QTest::newRow("root match hides its other children")
            << History << "home" << QStringList{"Home"};
        QTest::newRow("matches in several branches")
            << History << "ma" << QStringList{"Mail", "Qt Manual"};
        QTest::newRow("leaves in two branches of one root")
            << History << "s.example/" << QStringList{"Docs", "Home", "News", "Results", "Sport", "Weather"};
        QTest::newRow("no match") << History << "nowhere" << QStringList{};
        QTest::newRow("every node") << History << "http" << QStringList{"Docs", "Home", "Mail", "News", "Qt Manual",
                                                                        "Results", "Sport", "Weather"};
        QTest::newRow("letters outside ASCII") << "Ünïcode@x://u,Plain@x://p" << "üNÏ" << QStringList{"Ünïcode"};
        QTest::newRow("a letter folding onto ASCII")
            << "Temp@x://t/5\u212A/,Other@x://o/5" << "5k" << QStringList{"Temp"};
        QTest::newRow("text at the very end") << "A@x://abc,B@x://ab" << "BC" << QStringList{"A"};
        QTest::newRow("empty tree") << "" << "a" << QStringList{};
        QTest::newRow("deep chain")
            << "A@x://a[B@x://b[C@x://c[D@x://d[E@x://target]]]],F@x://f" << "target"
            << QStringList{"A", "B", "C", "D", "E"};
    }
    void visibleNodes()
    {
        QFETCH(QString, tree);
        QFETCH(QString, text);
        QFETCH(QStringList, visible);
        TNodeModel widget;
        build(&widget, tree);
        TTreeFilter filter;
        const TTreeFilter::TChanges changes = filter.Filter(widget, text);
        QCOMPARE(captions(filter.VisibleNodes()), visible);
        // Applied to a view, the changes show exactly those nodes, and every
        // shown node with a shown child is to be expanded.
        applyChanges(changes);
        QCOMPARE(shownAfter(&widget), visible);
        for (TWebTreeNode *item : filter.VisibleNodes()) {
            bool shownChild = false;
            for (int i = 0; i < item->ChildCount(); ++i)
                shownChild = shownChild || visible.contains(item->ChildNode(i)->Caption());
            QCOMPARE(changes.Expand.contains(item), shownChild);
        }
    }

    // Typing on and deleting again: each step changes only what differs, the
    // view always shows the visible nodes, and Clear shows everything.
    void textAfterText()
    {
        TNodeModel widget;
        build(&widget, History);
        TTreeFilter filter;
        const QStringList steps{"s", "sp", "spo", "spx", "sp", "w", "mail", "nowhere", "e"};
        for (const QString &text : steps) {
            const TTreeFilter::TChanges changes = filter.Filter(widget, text);
            for (TWebTreeNode *item : changes.Hide)
                QVERIFY2(!g_hidden.contains(item), qPrintable(text + " hides a hidden node again"));
            for (TWebTreeNode *item : changes.Show)
                QVERIFY2(g_hidden.contains(item), qPrintable(text + " shows a shown node"));
            applyChanges(changes);
            // The same nodes as for the text typed at once.
            TTreeFilter fresh;
            fresh.Filter(widget, text);
            QCOMPARE(captions(filter.VisibleNodes()), captions(fresh.VisibleNodes()));
            QCOMPARE(shownAfter(&widget), captions(filter.VisibleNodes()));
        }
        // Only the top of a hidden branch is hidden.
        filter.Filter(widget, QStringLiteral("mail"));
        TWebTreeNode *home = widget.Root(0);
        QVERIFY(filter.Hidden().contains(home));
        QVERIFY(!filter.Hidden().contains(home->ChildNode(0)));
        for (TWebTreeNode *item : filter.Clear())
            g_hidden.remove(item);
        QCOMPARE(shownAfter(&widget).size(), 8);
        QVERIFY(filter.Hidden().isEmpty());
    }

    // A branch leaving the tree is forgotten: Clear hands out no node of it.
    void forgetBranch()
    {
        TNodeModel widget;
        build(&widget, History);
        TTreeFilter filter;
        applyChanges(filter.Filter(widget, QStringLiteral("weather")));
        TWebTreeNode *sport = widget.Root(0)->ChildNode(0)->ChildNode(1);
        QVERIFY(filter.Hidden().contains(sport));
        TWebTreeNode *news = widget.Root(0)->ChildNode(0);
        filter.Forget(news);
        widget.RemoveNode(news);
        const QList<TWebTreeNode *> shown = filter.Clear();
        QCOMPARE(captions(shown), (QStringList{"Docs", "Mail", "Qt Manual"}));
    }
};

QTEST_MAIN(TestTreeFilter)
#include "tst_treefilter.moc"
