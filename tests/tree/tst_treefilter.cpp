// The filtered tree as a model of its own: which rows a text leaves, from
// one text to the next, and how the rows follow the tree as it changes.

#include "tree/treefilter.h"
#include "tree/nodemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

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
    int pos = 0;
    build(tree, nullptr, shape, pos);
}

// The model's rows in order, each indented by its depth.
QStringList rows(const QAbstractItemModel &model, const QModelIndex &parent = {}, const QString &indent = {})
{
    QStringList list;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        list.append(indent + index.data().toString());
        list += rows(model, index, indent + QLatin1Char(' '));
    }
    return list;
}

TWebTreeNode *byCaption(const TNodeModel &tree, const QString &caption)
{
    TWebTreeNode *found = nullptr;
    tree.ForEachNode([&](TWebTreeNode *node, int) {
        if (node->Caption() == caption)
            found = node;
        return !found;
    });
    return found;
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
    void rowsForText_data()
    {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("caption of a leaf keeps its ancestors")
            << History << "weather" << QStringList{"Home", " News", "  Weather"};
        QTest::newRow("address only") << History << "scores" << QStringList{"Home", " News", "  Sport", "   Results"};
        QTest::newRow("case ignored in caption") << History << "qT mAN" << QStringList{"Qt Manual"};
        QTest::newRow("case ignored in address") << History << "MAIL.EXAMPLE" << QStringList{"Mail"};
        QTest::newRow("inner node without its children")
            << History << "sport" << QStringList{"Home", " News", "  Sport"};
        QTest::newRow("root match hides its other children") << History << "home" << QStringList{"Home"};
        QTest::newRow("matches in several branches") << History << "ma" << QStringList{"Mail", "Qt Manual"};
        QTest::newRow("leaves in two branches of one root")
            << History << "s.example/"
            << QStringList{"Home", " News", "  Weather", "  Sport", "   Results", " Docs"};
        QTest::newRow("no match") << History << "nowhere" << QStringList{};
        QTest::newRow("every node") << History << "http"
                                    << QStringList{"Home", " News", "  Weather", "  Sport", "   Results", " Docs",
                                                   "Mail", "Qt Manual"};
        QTest::newRow("letters outside ASCII") << "Ünïcode@x://u,Plain@x://p" << "üNÏ" << QStringList{"Ünïcode"};
        QTest::newRow("a letter folding onto ASCII")
            << "Temp@x://t/5\u212A/,Other@x://o/5" << "5k" << QStringList{"Temp"};
        QTest::newRow("text at the very end") << "A@x://abc,B@x://ab" << "BC" << QStringList{"A"};
        QTest::newRow("empty tree") << "" << "a" << QStringList{};
        QTest::newRow("match deep in a chain")
            << "A@x://a[B@x://b[C@x://c[D@x://d[E@x://target]]]],F@x://f" << "target"
            << QStringList{"A", " B", "  C", "   D", "    E"};
        QTest::newRow("empty text: no rows") << History << "" << QStringList{};
    }
    void rowsForText()
    {
        QFETCH(QString, tree);
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        TNodeModel nodes;
        build(&nodes, tree);
        TTreeFilterModel filtered(&nodes);
        QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
        filtered.SetText(text);
        QCOMPARE(::rows(filtered), rows);
        QCOMPARE(filtered.NodesShown(), rows.size());
        // Each row is its node's.
        for (const QString &row : rows) {
            TWebTreeNode *node = byCaption(nodes, row.trimmed());
            QCOMPARE(filtered.NodeOf(filtered.IndexOf(node)), node);
            QCOMPARE(filtered.IndexOf(node).data(TNodeModel::UrlRole).toString(), node->URL());
        }
    }

    // Typing on and deleting again: each text leaves the rows that text
    // leaves typed at once, although the walk is kept from one to the next.
    void textAfterText()
    {
        TNodeModel nodes;
        build(&nodes, History);
        TTreeFilterModel filtered(&nodes);
        QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QStringList steps{"s", "sp", "spo", "spx", "sp", "w", "mail", "nowhere", "e", ""};
        for (const QString &text : steps) {
            filtered.SetText(text);
            TTreeFilterModel fresh(&nodes);
            fresh.SetText(text);
            QCOMPARE(rows(filtered), rows(fresh));
        }
    }

    // The rows follow the tree while it changes under a text: each change
    // leaves the rows that the text leaves typed afresh, and the model
    // announces every step as an item model must.
    void treeChanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("rows");
        // The text "s" leaves Home, News, Sport, Results and Docs.
        QTest::newRow("new match deep below a shown node")
            << "sport" << "add Results: Tennis@x://sport/tennis"
            << QStringList{"Home", " News", "  Sport", "   Results", "    Tennis"};
        QTest::newRow("new match under a hidden root")
            << "sport" << "add Mail: Sports mail@x://m/2" << QStringList{"Home", " News", "  Sport", "Mail", " Sports mail"};
        QTest::newRow("new node without a match") << "sport" << "add Sport: Other@x://o"
                                                  << QStringList{"Home", " News", "  Sport"};
        QTest::newRow("new root that matches") << "sport" << "add : Sporty@x://s"
                                               << QStringList{"Home", " News", "  Sport", "Sporty"};
        QTest::newRow("shown leaf removed, its ancestors go with it")
            << "weather" << "remove Weather" << QStringList{};
        QTest::newRow("shown branch removed, a matching ancestor stays")
            << "news" << "remove Weather" << QStringList{"Home", " News", "  Sport"};
        QTest::newRow("hidden node removed") << "weather" << "remove Mail" << QStringList{"Home", " News", "  Weather"};
        QTest::newRow("whole shown branch removed") << "s" << "remove Home" << QStringList{"Qt Manual"};
        QTest::newRow("removed leaf beside shown rows")
            << "s.example/" << "remove Docs" << QStringList{"Home", " News", "  Weather", "  Sport", "   Results"};
        QTest::newRow("shown branch moved to the top")
            << "scores" << "move Sport:" << QStringList{"Sport", " Results"};
        QTest::newRow("shown branch moved under a hidden node")
            << "scores" << "move Sport: Mail" << QStringList{"Mail", " Sport", "  Results"};
        QTest::newRow("moved within its parent keeps the order of the tree")
            << "news.example" << "move Weather: News" << QStringList{"Home", " News", "  Sport", "  Weather"};
        QTest::newRow("renamed to match") << "sport" << "rename Mail: Sport mail"
                                          << QStringList{"Home", " News", "  Sport", "Sport mail"};
        QTest::newRow("renamed away from the match")
            << "manual" << "rename Qt Manual: Qt book" << QStringList{};
        QTest::newRow("address changed away from the match")
            << "scores" << "address Results: x://elsewhere" << QStringList{};
        QTest::newRow("renamed to match below a shown node")
            << "sport" << "rename Results: Sport results" << QStringList{"Home", " News", "  Sport", "   Sport results"};
    }
    void treeChanges()
    {
        QFETCH(QString, text);
        QFETCH(QString, change);
        QFETCH(QStringList, rows);
        TNodeModel nodes;
        build(&nodes, History);
        TTreeFilterModel filtered(&nodes);
        QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
        filtered.SetText(text);
        QSignalSpy resets(&filtered, &QAbstractItemModel::modelReset);

        const QString verb = change.section(QLatin1Char(' '), 0, 0);
        const QString rest = change.section(QLatin1Char(' '), 1);
        TWebTreeNode *node = byCaption(nodes, rest.section(QLatin1Char(':'), 0, 0));
        const QString argument = rest.section(QLatin1Char(':'), 1, -1).trimmed();
        if (verb == QLatin1String("add")) {
            nodes.AddNode(node, argument.section(QLatin1Char('@'), 1), argument.section(QLatin1Char('@'), 0, 0), {});
        } else if (verb == QLatin1String("remove")) {
            nodes.RemoveNode(node);
        } else if (verb == QLatin1String("move")) {
            QVERIFY(nodes.MoveNode(node, argument.isEmpty() ? nullptr : byCaption(nodes, argument)));
        } else if (verb == QLatin1String("rename")) {
            nodes.SetCustomCaption(node, argument);
        } else {
            QCOMPARE(verb, QStringLiteral("address"));
            nodes.SetURL(node, argument);
        }
        QCOMPARE(::rows(filtered), rows);
        // Step by step, not by starting over.
        QCOMPARE(resets.size(), 0);
        TTreeFilterModel fresh(&nodes);
        fresh.SetText(text);
        QCOMPARE(::rows(filtered), ::rows(fresh));
        // The next text starts from the tree as it is now.
        filtered.SetText(text + QLatin1Char('e'));
        fresh.SetText(text + QLatin1Char('e'));
        QCOMPARE(::rows(filtered), ::rows(fresh));
    }

    // A reset of the tree (a restore) filters the new tree; deleting the
    // tree leaves no row.
    void treeReset()
    {
        auto *nodes = new TNodeModel;
        build(nodes, History);
        TTreeFilterModel filtered(nodes);
        QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
        filtered.SetText(QStringLiteral("mail"));
        QList<TNodeRecord> roots = nodes->Records();
        roots.removeIf([](const TNodeRecord &record) { return record.parentId != 0; });
        QVERIFY(nodes->Restore(roots));
        QCOMPARE(rows(filtered), (QStringList{"Mail"}));
        delete nodes;
        QCOMPARE(filtered.rowCount(), 0);
    }
};

QTEST_MAIN(TestTreeFilter)
#include "tst_treefilter.moc"
