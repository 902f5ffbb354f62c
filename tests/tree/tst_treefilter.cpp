// The tree filter: which rows the words typed leave (captions, addresses and
// the pages' texts), from one text to the next, and how the rows follow the
// tree as it changes.

#include "tree/treefilter.h"
#include "support/seentext.h"
#include "tree/nodemodel.h"
#include "tree/shownrows.h"
#include "tree/webtreenode.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds nodes from "Caption@address[child,child],Next@address" under parent
// (none for the top level).
void build(TNodeModel *tree, TWebTreeNode *parent, const QString &shape, int &pos)
{
    // The position is shared by reference through the recursion, so a caller goes on where the
    // child list ended. In "A@x[B@y],C@z" the inner call reads B and steps over the closing
    // bracket, then the outer one skips the comma and reads C.
    while (pos < shape.size()) {
        int end = pos;
        // A token ends at a bracket or comma, so captions and addresses in a shape cannot contain
        // these.
        while (end < shape.size() && !QStringLiteral("[],").contains(shape.at(end)))
            ++end;
        // Reading the parts with value() gives an empty address when the token has no @ sign.
        const QStringList parts = shape.mid(pos, end - pos).split(QLatin1Char('@'));
        TWebTreeNode *node = tree->AddNode(parent, parts.value(1), parts.value(0), {});
        pos = end;
        if (pos < shape.size() && shape.at(pos) == QLatin1Char('[')) {
            ++pos;
            build(tree, node, shape, pos);
        }
        // Reached also after a nested list has returned: in "Results]]" the inner call takes the
        // first bracket and its caller the second.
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

TWebTreeNode *byCaption(const TNodeModel &tree, const QString &caption)
{
    TWebTreeNode *found = nullptr;
    tree.ForEachNode([&](TWebTreeNode *node, int) {
        if (node->Caption() == caption)
            found = node;
        // Returning false ends the walk, so a later node with the same caption cannot replace the
        // first.
        return !found;
    });
    return found;
}

// The shown rows in order, each indented by its depth.
QStringList rows(const TShownRows &shown)
{
    QStringList list;
    // One space per level comes before the caption, so News at depth 1 reads " News". Comparing
    // these strings checks order and depth together.
    for (int row = 0; row < shown.rowCount(); ++row)
        list.append(QString(shown.Depth(row), QLatin1Char(' ')) + shown.index(row).data().toString());
    return list;
}

// Page texts by caption, searched the way the store's index searches them:
// by whole words, case and accents ignored, the last word typed also as the
// beginning of a longer one.
class TTextTable : public TPageTextSource
{
public:
    // Keyed by node id, not by caption, so a text stays with its node through renames and moves.
    QHash<quint64, QString> texts;
    // Counts the calls of NodesWith; textAfterText uses it to see which terms are looked up again.
    int asked = 0;

    QList<quint64> NodesWith(const TFilterTerm &term) override
    {
        ++asked;
        QList<quint64> found;
        // A hash has no fixed order, so the ids come back in any order and the filter must take
        // the row order from the tree.
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            if (position(it.value(), term) >= 0)
                found.append(it.key());
        }
        return found;
    }
    // Tries the terms in the order typed and marks one word, the first of the match. For a phrase
    // that is its first word. The result is empty when no term occurs in the text.
    QString Snippet(quint64 nodeId, const TFilterWords &words) override
    {
        // The first word found, marked, in its text.
        const QStringList tokens = texts.value(nodeId).split(QLatin1Char(' '));
        for (const TFilterTerm &term : words.terms) {
            // The position counts words in the folded text but is used on the unfolded words, so
            // folding has to keep the spaces where they are.
            const int at = position(texts.value(nodeId), term);
            if (at >= 0) {
                QStringList marked = tokens;
                marked[at] = SnippetMarkStart + marked[at] + SnippetMarkEnd;
                return marked.join(QLatin1Char(' '));
            }
        }
        return {};
    }

private:
    // Gives the index of the word where the term starts, or -1. In "The old castle stands by the
    // lake" the phrase "old castle" gives 1.
    static int position(const QString &text, const TFilterTerm &term)
    {
        const QStringList tokens = FoldForFilter(text).split(QLatin1Char(' '));
        const QStringList want = FoldForFilter(term.text).split(QLatin1Char(' '));
        // Stops where the phrase would run past the end; a term with more words than the text
        // never enters the loop.
        for (int i = 0; i + want.size() <= tokens.size(); ++i) {
            bool all = true;
            for (int j = 0; j < want.size() && all; ++j) {
                const bool last = j == want.size() - 1;
                // Words must be equal, except that the last word of an unfinished term may be the
                // start of a longer one: "harb" fits "harbour" only while the term is marked as a
                // prefix.
                all = tokens[i + j] == want[j] || (last && term.prefix && tokens[i + j].startsWith(want[j]));
            }
            if (all)
                return i;
        }
        return -1;
    }
};

// A tree, its filtered rows and the page texts behind them.
struct TFiltered
{
    explicit TFiltered(const QString &shape, const QHash<QString, QString> &textsByCaption = {})
        : filter(&nodes)
    {
        build(&nodes, shape);
        // Each caption in the table must exist in the shape, since the node found is used without
        // a check. Ids are known only once the tree is built, so this follows build.
        for (auto it = textsByCaption.cbegin(); it != textsByCaption.cend(); ++it)
            source.texts.insert(byCaption(nodes, it.key())->Id(), it.value());
        filter.SetTextSource(&source);
        // Attached last, when the tree and its texts are complete and before any text is typed.
        shown.SetSource(&nodes, &filter);
    }
    // Detaches the texts while source still exists, before the members are destroyed.
    ~TFiltered() { filter.SetTextSource(nullptr); }

    // The order of the members matters: the filter is constructed with the address of nodes, and
    // destruction runs in reverse, so the list and the filter are gone before the texts and the
    // tree they point to.
    TNodeModel nodes;
    TTextTable source;
    TTreeFilter filter;
    TShownRows shown;
};


// Eight nodes: Home holds News and Docs, News holds Weather and Sport, and Sport holds Results;
// Mail and Qt Manual are further roots.
const QString History = QStringLiteral(
    "Home@http://home.example/[News@http://news.example/today[Weather@http://news.example/weather,"
    "Sport@http://news.example/sport[Results@http://scores.example/r]],Docs@http://docs.example/],"
    "Mail@http://mail.example/inbox,Qt Manual@https://doc.qt.io/");

} // namespace

// The pages' texts in the fixture.
const QHash<QString, QString> Texts{
    {u"Weather"_s, u"Rain over Überlingen harbour tomorrow"_s},
    {u"Docs"_s, u"The old castle stands by the lake"_s},
    {u"Mail"_s, u"Meeting about the ferry to the castle"_s},
};

class TestTreeFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected rows carry one leading space per level, in the form rows() produces.
    void rowsForText_data()
    {
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("caption of a leaf keeps its ancestors")
            << History << "weather" << QStringList{"Home", " News", "  Weather"};
        // Only the address of Results holds the word; the three rows above it are there as its
        // ancestors.
        QTest::newRow("address only") << History << "scores" << QStringList{"Home", " News", "  Sport", "   Results"};
        QTest::newRow("words in any order, case ignored")
            << History << "mAN qT" << QStringList{"Qt Manual"};
        QTest::newRow("case ignored in address") << History << "MAIL.EXAMPLE" << QStringList{"Mail"};
        QTest::newRow("inner node without its children")
            << History << "sport" << QStringList{"Home", " News", "  Sport"};
        QTest::newRow("root match hides its other children") << History << "home" << QStringList{"Home"};
        QTest::newRow("matches in several branches") << History << "ma" << QStringList{"Mail", "Qt Manual"};
        // The text ends the host names news.example, scores.example and docs.example, but not
        // home.example, so Home appears just as an ancestor.
        QTest::newRow("leaves in two branches of one root")
            << History << "s.example/"
            << QStringList{"Home", " News", "  Weather", "  Sport", "   Results", " Docs"};
        QTest::newRow("no match") << History << "nowhere" << QStringList{};
        QTest::newRow("every word must be found") << History << "weather nowhere" << QStringList{};
        QTest::newRow("accents ignored in captions")
            << "Überlingen@x://u,Plain@x://p" << "uberl" << QStringList{"Überlingen"};
        QTest::newRow("accents typed, none in the caption")
            << "Cafe@x://c,Plain@x://p" << "café" << QStringList{"Cafe"};
        // U+212A is the Kelvin sign, which lower-cases to a plain k, so the typed "5k" has to find
        // it.
        QTest::newRow("a letter folding onto ASCII")
            << "Temp@x://t/5\u212A/,Other@x://o/5" << "5k" << QStringList{"Temp"};
        // Nodes keep addresses encoded; their words are found as they read.
        QTest::newRow("words of an encoded address")
            << "Shop@http://xn--bcher-kva.de/stra%C3%9Fe,Other@x://o" << "bücher straße" << QStringList{"Shop"};
        // The match takes up the last two letters of the address, where a search that stops too
        // early would miss it. The address of B ends one letter short.
        QTest::newRow("text at the very end") << "A@x://abc,B@x://ab" << "BC" << QStringList{"A"};
        QTest::newRow("empty tree") << "" << "a" << QStringList{};
        QTest::newRow("match deep in a chain")
            << "A@x://a[B@x://b[C@x://c[D@x://d[E@x://target]]]],F@x://f" << "target"
            << QStringList{"A", " B", "  C", "   D", "    E"};
        QTest::newRow("nothing typed: no rows") << History << "" << QStringList{};
        // Quotes with nothing between them yield no term, so this counts as nothing typed and not
        // as a text that matches everything.
        QTest::newRow("only spaces and quotes: no rows") << History << " \"\" " << QStringList{};
        // Words of the pages' texts.
        QTest::newRow("a word only in a page's text")
            << History << "uberlingen" << QStringList{"Home", " News", "  Weather"};
        // Without a space after it the word is still being typed, so "harb" finds "harbour" in the
        // text of Weather.
        QTest::newRow("the last word as a prefix") << History << "harb" << QStringList{"Home", " News", "  Weather"};
        QTest::newRow("a finished word is no prefix") << History << "harb " << QStringList{};
        // The word stands in the text of Docs, but an unfinished word this short is not looked up
        // in texts. The space in the next row finishes it, and Docs is found.
        QTest::newRow("two letters being typed: captions and addresses only") << History << "by" << QStringList{};
        QTest::newRow("a finished word of two letters") << History << "by " << QStringList{"Home", " Docs"};
        QTest::newRow("words of one text in any order")
            << History << "lake castle " << QStringList{"Home", " Docs"};
        QTest::newRow("a word in two texts") << History << "castle " << QStringList{"Home", " Docs", "Mail"};
        QTest::newRow("a phrase") << History << "\"old castle\"" << QStringList{"Home", " Docs"};
        QTest::newRow("a phrase's words in another order") << History << "\"castle old\"" << QStringList{};
        // The words may be found in different places of one node: "docs" in the caption and "lake"
        // in the page's text.
        QTest::newRow("a word in the caption, another in the text")
            << History << "docs lake" << QStringList{"Home", " Docs"};
        QTest::newRow("a word only in a caption, not in texts")
            << History << "inbox" << QStringList{"Mail"};
        // The letters stand inside "castle". In a caption or an address a part of a word would be
        // enough, but not in a text.
        QTest::newRow("text words are words, not parts of words") << History << "astle" << QStringList{};
    }
    void rowsForText()
    {
        QFETCH(QString, tree);
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        // The texts go with the History tree alone, because the fixture looks up a node for each
        // text and the other trees lack those captions.
        TFiltered f(tree, tree == History ? Texts : QHash<QString, QString>{});
        // Declared after the fixture, so it is destroyed before the list it watches.
        QAbstractItemModelTester tester(&f.shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
        f.shown.SetFilterText(text);
        // The column variable hides the function of the same name, hence the leading colons.
        QCOMPARE(::rows(f.shown), rows);
        // The count includes ancestors that are shown without matching themselves, so it equals
        // the number of rows.
        QCOMPARE(f.filter.NodesShown(), rows.size());
        // Each row is its node's.
        for (const QString &row : rows) {
            // Trimming takes off the indentation and leaves the caption, which is unique within
            // each of these trees.
            TWebTreeNode *node = byCaption(f.nodes, row.trimmed());
            QCOMPARE(f.shown.NodeOf(f.shown.IndexOf(node)), node);
            QVERIFY(f.filter.Shows(node));
        }
    }

    // Typing on and deleting again: each text leaves the rows that text
    // leaves typed at once, although the walk is kept from one to the next;
    // the text index is asked only about the term being typed.
    void textAfterText()
    {
        TFiltered f(History, Texts);
        QAbstractItemModelTester tester(&f.shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The steps lengthen a text, shorten it, replace it by an unrelated one, finish a word,
        // open a phrase and end with nothing, so a kept walk has to be narrowed, widened and
        // thrown away.
        const QStringList steps{"s", "sp", "spo", "spx", "sp", "w", "mail", "mail c", "mail ca", "nowhere", "e",
                                "h", "ha", "har", "harb", "harb ", "harb h", "harb ha", "harb har",
                                "\"old", "\"old c", "harbour", ""};
        for (const QString &text : steps) {
            f.shown.SetFilterText(text);
            // A new fixture for each step has no earlier walk to build on, which makes it the
            // measure for the list that has one.
            TFiltered fresh(History, Texts);
            fresh.shown.SetFilterText(text);
            QCOMPARE(rows(f.shown), rows(fresh.shown));
        }
        f.shown.SetFilterText(u"castle lake"_s);
        const int asked = f.source.asked;
        f.shown.SetFilterText(u"castle lake "_s);
        f.shown.SetFilterText(u"castle lake s"_s);
        f.shown.SetFilterText(u"castle lake sta"_s);
        // The space turns "lake" from a prefix into a whole word, which is one question. The
        // single letter "s" is too short to ask about, and "sta" is the second. "castle" is not
        // asked again.
        QCOMPARE(f.source.asked, asked + 2);
    }

    // A node found by its page's text says why: the words around the match,
    // marked in the tooltip, plain to a screen reader; whatever the page
    // said is text, never markup. A node found by its caption says nothing.
    void whyFound()
    {
        // The text itself contains tags, so that markup from the page can be told apart from the
        // marking the filter adds.
        TFiltered f(History, {{u"Weather"_s, u"<b>Rain</b> over <img src=x> Überlingen"_s}});
        f.shown.SetFilterText(u"uberlingen"_s);
        const QModelIndex weather = f.shown.IndexOf(byCaption(f.nodes, u"Weather"_s));
        QVERIFY(f.filter.FoundByText(f.shown.NodeOf(weather)));
        // Its address too is text.
        f.nodes.SetURL(f.shown.NodeOf(weather), u"http://news.example/weather?&lt;i&gt;"_s);
        // Read through the index taken before the address changed. That change moves no row, so
        // the index still stands for Weather.
        const QString tip = weather.data(Qt::ToolTipRole).toString();
        // The bold tags here are the list's own marking of the found word; the next check shows
        // that the page's tags arrive escaped.
        QVERIFY2(tip.contains(u"<b>Überlingen</b>"_s), qPrintable(tip));
        QVERIFY2(tip.contains(u"&lt;img src=x&gt;"_s) && !tip.contains(u"<img"_s), qPrintable(tip));
        QVERIFY2(tip.contains(u"http://news.example/weather"_s), qPrintable(tip));
        // Compares what a reader sees once the markup is resolved: the entities in the address and
        // the tags of the page must appear letter for letter.
        QCOMPARE(
                SeenText(tip),
                u"http://news.example/weather?&lt;i&gt;\n<b>Rain</b> over <img src=x> Überlingen"_s);
        // This role is read out as plain text, so the page's tags stand in it unescaped and the
        // found word carries no marking.
        const QString description = weather.data(Qt::AccessibleDescriptionRole).toString();
        QVERIFY2(description.contains(u"found in its page: <b>Rain</b> over <img src=x> Überlingen"_s),
                 qPrintable(description));
        // Its ancestors are shown, not found.
        const QModelIndex news = f.shown.IndexOf(byCaption(f.nodes, u"News"_s));
        // News is shown as the ancestor of Weather, so there is no reason to give and its tooltip
        // holds the address alone.
        QVERIFY(news.data(TShownRows::WhyRole).toString().isEmpty());
        QCOMPARE(SeenText(news.data(Qt::ToolTipRole).toString()), u"http://news.example/today"_s);

        f.shown.SetFilterText(u"weather"_s);
        // The same node is now found by its caption, so the reason from the text before must be
        // gone.
        QVERIFY(!f.filter.FoundByText(byCaption(f.nodes, u"Weather"_s)));
        QVERIFY(f.shown.IndexOf(byCaption(f.nodes, u"Weather"_s)).data(TShownRows::WhyRole).toString().isEmpty());
    }

    // The rows follow the tree while it changes under a text: each change
    // leaves the rows that the text leaves typed afresh, and the list
    // announces every step as an item model must.
    void treeChanges_data()
    {
        // A change reads "verb caption: argument". The argument is "Caption@address" for add, the
        // new parent for move, and the new caption or address for the other two; remove has none.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("rows");
        // The text "s" leaves Home, News, Sport, Results and Docs.
        QTest::newRow("new match deep below a shown node")
            << "sport" << "add Results: Tennis@x://sport/tennis"
            << QStringList{"Home", " News", "  Sport", "   Results", "    Tennis"};
        // Mail does not match, so it was hidden; its new child must bring it in as an ancestor.
        QTest::newRow("new match under a hidden root")
            << "sport" << "add Mail: Sports mail@x://m/2" << QStringList{"Home", " News", "  Sport", "Mail", " Sports mail"};
        QTest::newRow("new node without a match") << "sport" << "add Sport: Other@x://o"
                                                  << QStringList{"Home", " News", "  Sport"};
        // Nothing stands before the colon, so no node is found and the new one goes to the top
        // level.
        QTest::newRow("new root that matches") << "sport" << "add : Sporty@x://s"
                                               << QStringList{"Home", " News", "  Sport", "Sporty"};
        QTest::newRow("shown leaf removed, its ancestors go with it")
            << "weather" << "remove Weather" << QStringList{};
        // News matches by itself and Sport by its address under news.example, so both stay when
        // Weather goes.
        QTest::newRow("shown branch removed, a matching ancestor stays")
            << "news" << "remove Weather" << QStringList{"Home", " News", "  Sport"};
        QTest::newRow("hidden node removed") << "weather" << "remove Mail" << QStringList{"Home", " News", "  Weather"};
        // The remaining row matches through the s in "https"; Mail has no s in its caption or
        // address.
        QTest::newRow("whole shown branch removed") << "s" << "remove Home" << QStringList{"Qt Manual"};
        QTest::newRow("removed leaf beside shown rows")
            << "s.example/" << "remove Docs" << QStringList{"Home", " News", "  Weather", "  Sport", "   Results"};
        QTest::newRow("shown branch moved to the top")
            << "scores" << "move Sport:" << QStringList{"Sport", " Results"};
        QTest::newRow("shown branch moved under a hidden node")
            << "scores" << "move Sport: Mail" << QStringList{"Mail", " Sport", "  Results"};
        // A move to the same parent puts the node last among its children, so Weather now follows
        // Sport.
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
        TFiltered f(History, Texts);
        TNodeModel &nodes = f.nodes;
        QAbstractItemModelTester tester(&f.shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
        f.shown.SetFilterText(text);
        // The spy starts after the text is set, so a reset caused by typing does not count, only
        // one caused by the change.
        QSignalSpy resets(&f.shown, &QAbstractItemModel::modelReset);

        const QString verb = change.section(QLatin1Char(' '), 0, 0);
        const QString rest = change.section(QLatin1Char(' '), 1);
        // Cut at the first colon, not at a space, because a caption such as "Qt Manual" has
        // spaces.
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
            // Any verb not handled above must be "address"; a misspelt one fails here instead of
            // passing as no change.
            QCOMPARE(verb, QStringLiteral("address"));
            nodes.SetURL(node, argument);
        }
        QCOMPARE(::rows(f.shown), rows);
        QCOMPARE(f.filter.NodesShown(), rows.size());
        // Step by step, not by starting over.
        QCOMPARE(resets.size(), 0);
        // Starts empty and is filled from the changed tree's records, so its rows come from typing
        // the text once over the final tree.
        TFiltered fresh(u""_s);
        const QList<TNodeRecord> records = nodes.Records();
        QVERIFY(fresh.nodes.Restore(records));
        // The texts are keyed by id, so they can be copied as they are, because the restored nodes
        // keep their ids.
        fresh.source.texts = f.source.texts;
        fresh.shown.SetFilterText(text);
        QCOMPARE(::rows(f.shown), ::rows(fresh.shown));
        // The next text starts from the tree as it is now.
        f.shown.SetFilterText(text + QLatin1Char('e'));
        // If the change had left the kept walk out of date, the longer text would narrow wrong
        // rows and the two lists would differ.
        fresh.shown.SetFilterText(text + QLatin1Char('e'));
        QCOMPARE(::rows(f.shown), ::rows(fresh.shown));
    }

    // A tree restored with ids far apart, as a store may hold them (up to
    // MaxNodeId): every text leaves the rows it leaves in the same tree with
    // ids from 1, also as the tree changes; the filter's tables cost what
    // the tree holds, not what its largest id says.
    void sparseIds_data()
    {
        // The node at position i of the records gets the id first + i * step. With step 2^36 the
        // eight nodes run from 1 to 7 * 2^36 + 1.
        QTest::addColumn<quint64>("first");
        QTest::addColumn<quint64>("step");
        QTest::newRow("every id near 2^40") << (quint64(1) << 40) << quint64(1);
        QTest::newRow("ids 2^36 apart") << quint64(1) << (quint64(1) << 36);
        QTest::newRow("the last id near the largest allowed") << quint64(1) << (MaxNodeId / 16);
    }
    void sparseIds()
    {
        QFETCH(quint64, first);
        QFETCH(quint64, step);
        TFiltered dense(History, Texts);
        TFiltered sparse(u""_s);
        QList<TNodeRecord> records = dense.nodes.Records();
        QHash<quint64, quint64> idOf;
        for (qsizetype i = 0; i < records.size(); ++i)
            idOf.insert(records.at(i).id, first + quint64(i) * step);
        for (TNodeRecord &record : records) {
            record.id = idOf.value(record.id);
            // Id and parent id go through the same table. A top-level node has parent id 0, which
            // is not in the table, so value() gives 0 again and it stays at the top.
            record.parentId = idOf.value(record.parentId);
        }
        QVERIFY(sparse.nodes.Restore(records));
        // Shows that the restore kept the large ids; renumbered nodes would make the rest of this
        // test the same as the dense one.
        QVERIFY(sparse.nodes.NextId() > (quint64(1) << 36));
        // The texts have to move to the new ids too, or the sparse tree would find nothing by
        // text.
        for (auto it = dense.source.texts.cbegin(); it != dense.source.texts.cend(); ++it)
            sparse.source.texts.insert(idOf.value(it.key()), it.value());
        QAbstractItemModelTester tester(&sparse.shown,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);

        // Types the text into both fixtures and compares them. The two trees differ only in their
        // ids, so any difference in rows comes from the filter's handling of ids.
        const auto sameRows = [&](const QString &text) {
            dense.shown.SetFilterText(text);
            sparse.shown.SetFilterText(text);
            QCOMPARE(rows(sparse.shown), rows(dense.shown));
            QCOMPARE(sparse.filter.NodesShown(), dense.filter.NodesShown());
        };
        for (const QString &text :
             { u"s"_s, u"sport"_s, u"castle "_s, u"uberlingen"_s, u"harb"_s, u"nowhere"_s })
            sameRows(text);
        // A new node gets the id after the largest.
        for (TFiltered *f : { &dense, &sparse })
            f->nodes.AddNode(byCaption(f->nodes, u"Mail"_s), u"x://m/2"_s, u"Sports mail"_s, {});
        QCOMPARE(byCaption(sparse.nodes, u"Sports mail"_s)->Id(), sparse.nodes.NextId() - 1);
        // The text in force is still "nowhere", the last of the loop, so the new node must not
        // show yet; typing "sports" on the next line brings it up.
        QCOMPARE(rows(sparse.shown), rows(dense.shown));
        sameRows(u"sports"_s);
        // Takes Weather, Sport and Results out along with News, so several ids far apart disappear
        // in one change.
        for (TFiltered *f : { &dense, &sparse })
            f->nodes.RemoveNode(byCaption(f->nodes, u"News"_s));
        QCOMPARE(rows(sparse.shown), rows(dense.shown));
        sameRows(u"s"_s);
    }

    // A reset of the tree (a restore) filters the new tree; deleting the
    // tree leaves no row.
    void treeReset()
    {
        TFiltered f(History, Texts);
        QAbstractItemModelTester tester(&f.shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
        f.shown.SetFilterText(QStringLiteral("castle"));
        QList<TNodeRecord> roots = f.nodes.Records();
        // Leaves Home, Mail and Qt Manual. Docs is gone, so Home has no match below it any more
        // and only Mail still holds "castle" in its text.
        roots.removeIf([](const TNodeRecord &record) { return record.parentId != 0; });
        // The text stays set across the restore, so the list has to filter the new tree without
        // being told again.
        QVERIFY(f.nodes.Restore(roots));
        QCOMPARE(rows(f.shown), (QStringList{"Mail"}));
        // Cleared with the text still in force: both the list and the filter's own count must drop
        // to zero.
        f.nodes.Clear();
        QCOMPARE(f.shown.rowCount(), 0);
        QCOMPARE(f.filter.NodesShown(), 0);
    }
};

QTEST_MAIN(TestTreeFilter)
#include "tst_treefilter.moc"
