// The rows a tree view shows, as a flat list following the tree: after each
// kind of edit the list must equal a plain walk of the tree (every node whose
// ancestors are all expanded), over the node model and over the filtered tree.

#include "tree/nodemodel.h"
#include "tree/shownrows.h"
#include "tree/treefilter.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// One row as "caption depth mark": the mark is + for a collapsed node with
// children, - for an expanded one.
QString line(const QString &caption, int depth, bool children, bool open)
{
    // A leaf gets an empty mark whatever its expanded state, so its line ends in a space: "d 0 "
    // for a top-level leaf, against "a 0 -" for an open node. Expanding a leaf therefore changes
    // no line.
    return u"%1 %2%3"_s.arg(caption).arg(depth).arg(children ? (open ? u"-"_s : u"+"_s) : QString());
}

// Reads the list only through its index, roles and look-ups, as a view would, so that the lines
// can be compared with those of a plain walk of the tree.
QStringList listed(const TShownRows &shown)
{
    QStringList lines;
    for (int row = 0; row < shown.rowCount(); ++row) {
        const QModelIndex index = shown.index(row, 0);
        lines << line(index.data().toString(), index.data(TShownRows::DepthRole).toInt(),
                      index.data(TShownRows::HasChildrenRole).toBool(),
                      index.data(TShownRows::ShownExpandedRole).toBool());
        // Node and row look-up must be inverse to each other. A mismatch adds an extra line, which
        // no walk produces, so the caller's comparison fails and prints the row concerned.
        if (shown.RowOf(shown.NodeAt(row)) != row)
            lines << u"look-up differs at %1"_s.arg(row);
    }
    return lines;
}

// The tree's shown rows by a plain walk: a node is shown when its parent is
// shown and expanded.
QStringList walked(const TNodeModel &tree)
{
    QStringList lines;
    // Indexed by depth, this holds the state of the ancestors on the current path, so the walk
    // needs no recursion. It relies on a parent being visited before its children.
    std::vector<bool> open; // per depth: the node there shows its children
    tree.ForEachNode([&](TWebTreeNode *node, int depth) {
        // Going back up cuts off the entries of the branch just left. After a11 at depth 2,
        // visiting a2 at depth 1 shrinks the vector to two entries, and open[0] still speaks for
        // a.
        open.resize(size_t(depth) + 1);
        const bool shown = depth == 0 || open[size_t(depth) - 1];
        // The parent's visibility is part of the entry: an expanded node inside a collapsed one
        // stores false, so its descendants stay hidden however deep they lie.
        open[size_t(depth)] = shown && node->Expanded();
        if (shown)
            lines << line(node->Caption(), depth, node->ChildCount() > 0, node->Expanded());
    });
    return lines;
}

// The rows a filter for text leaves, by a plain walk: the nodes whose
// caption or address holds the text, and their ancestors, all expanded.
QStringList walkedFiltered(const TNodeModel &tree, const QString &text)
{
    // A named std::function, because the lambda has to call itself. It is true for a node that
    // matches or has a match anywhere below it, which is what keeps the ancestors of a match in
    // the filtered rows.
    std::function<bool(const TWebTreeNode *)> shows = [&](const TWebTreeNode *node) {
        if (node->Caption().contains(text, Qt::CaseInsensitive) || node->URL().contains(text, Qt::CaseInsensitive))
            return true;
        for (int i = 0; i < node->ChildCount(); ++i) {
            if (shows(node->ChildNode(i)))
                return true;
        }
        return false;
    };
    QStringList lines;
    tree.ForEachNode([&](TWebTreeNode *node, int depth) {
        bool ancestorsShown = true;
        // The loop starts at the node itself, so a node with no match in its own branch is dropped
        // at the first step.
        for (const TWebTreeNode *up = node; up && ancestorsShown; up = up->ParentNode())
            ancestorsShown = shows(up);
        if (!ancestorsShown)
            return;
        // Only children that pass the filter count here. A node whose remaining children are all
        // filtered out must be listed as a leaf, without a mark.
        bool children = false;
        for (int i = 0; i < node->ChildCount() && !children; ++i)
            children = shows(node->ChildNode(i));
        // The same flag serves as both arguments, since a filtered row that has children is shown
        // expanded, whatever the node's own state in the tree.
        lines << line(node->Caption(), depth, children, children);
    });
    return lines;
}

using TEdit = std::function<void(TNodeModel &, const QHash<QString, TWebTreeNode *> &)>;

} // namespace

// Lets QTest keep an edit in a data column, which stores values by meta type. The macro has to
// stand at global scope, so it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(TEdit)

class TestShownRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs this before each data row, so an edit that removes or moves nodes starts from the
    // same tree every time.
    void init()
    {
        // a+ > (a1+ > a11, a12), (a2 > a21 > a211); b+ > b1; c+ > c1; d
        m_tree = new TNodeModel;
        // The pointers left from the row before belong to a tree that cleanup has deleted.
        m_nodes.clear();
        // A parent has to be added before its children: add looks it up by caption, and a caption
        // not found yields null, which would put the node at the top level.
        add(nullptr, "a");
        add("a", "a1");
        add("a1", "a11");
        add("a1", "a12");
        add("a", "a2");
        add("a2", "a21");
        add("a21", "a211");
        add(nullptr, "b");
        add("b", "b1");
        add(nullptr, "c");
        add("c", "c1");
        add(nullptr, "d");
        // Expanding these four leaves ten rows: a, a1, a11, a12, a2, b, b1, c, c1 and d. The nodes
        // a21 and a211 stay hidden under the collapsed a2.
        for (const char *open : {"a", "a1", "b", "c"})
            m_tree->SetExpanded(m_nodes.value(QString::fromLatin1(open)), true);
        // Both lists are attached before the edit is made, so what they show afterwards comes from
        // following the tree's changes and not from reading a finished tree.
        m_shown = new TShownRows;
        m_shown->SetSource(m_tree);
        m_filter = new TTreeFilter(m_tree);
        m_filtered = new TShownRows;
        m_filtered->SetSource(m_tree, m_filter);
        // The text leaves eleven rows: the nodes with a 1 in the caption, and a, a2, b and c as
        // their ancestors. Only d drops out, and a21 and a211 are shown although a2 is collapsed.
        m_filtered->SetFilterText(u"1"_s);
        // Each tester is a child of the list it watches and is deleted with it. It checks the
        // model's signals during the edit and reports a broken rule as a test failure.
        new QAbstractItemModelTester(m_shown, QAbstractItemModelTester::FailureReportingMode::QtTest, m_shown);
        new QAbstractItemModelTester(m_filtered, QAbstractItemModelTester::FailureReportingMode::QtTest, m_filtered);
    }
    void cleanup()
    {
        // The lists go first, then the filter, then the tree, because each was given pointers to
        // those deleted after it.
        delete m_filtered;
        delete m_filter;
        delete m_shown;
        delete m_tree;
    }

    void followsTheTree_data()
    {
        QTest::addColumn<TEdit>("edit");
        using N = const QHash<QString, TWebTreeNode *> &;
        // An edit looks its nodes up in a const hash, so a misspelt caption gives null instead of
        // adding an entry, and null as a parent means the top level.
        auto row = [](const char *name, TEdit edit) { QTest::newRow(name) << edit; };
        row("nothing", [](TNodeModel &, N) {});
        row("insert under expanded", [](TNodeModel &t, N n) { t.AddNode(n["a1"], u"x://new"_s, u"new1"_s, {}); });
        row("insert several at once", [](TNodeModel &t, N n) {
            t.AddNodes(n["a"], {{u"x://p"_s, u"p1"_s}, {u"x://q"_s, u"q1"_s}}, {});
        });
        row("insert under collapsed", [](TNodeModel &t, N n) { t.AddNode(n["a2"], u"x://new"_s, u"new1"_s, {}); });
        // The plain list must stay as it is, because a211 lies under the collapsed a2, while the
        // filtered list gains a row below a211.
        row("insert under hidden", [](TNodeModel &t, N n) { t.AddNode(n["a211"], u"x://new"_s, u"new1"_s, {}); });
        // Besides gaining a child, d must change its own mark. In the filtered list d was absent
        // and now appears as the ancestor of a match.
        row("insert into a leaf", [](TNodeModel &t, N n) { t.AddNode(n["d"], u"x://new"_s, u"new1"_s, {}); });
        row("insert at the top", [](TNodeModel &t, N) { t.AddNode(nullptr, u"x://new"_s, u"new1"_s, {}); });
        row("remove a branch", [](TNodeModel &t, N n) { t.RemoveNode(n["a1"]); });
        // c1 is the only child of c, so c loses its mark in the plain list and vanishes from the
        // filtered one, where it stood only as an ancestor.
        row("remove the last child", [](TNodeModel &t, N n) { t.RemoveNode(n["c1"]); });
        row("remove a hidden node", [](TNodeModel &t, N n) { t.RemoveNode(n["a211"]); });
        row("remove children", [](TNodeModel &t, N n) { t.RemoveChildren(n["a"]); });
        row("remove a top node", [](TNodeModel &t, N n) { t.RemoveNode(n["a"]); });
        row("move up", [](TNodeModel &t, N n) { t.MoveNode(n["b1"], n["a"]); });
        row("move down", [](TNodeModel &t, N n) { t.MoveNode(n["a1"], n["c"]); });
        row("move into another branch's end", [](TNodeModel &t, N n) { t.MoveNode(n["a1"], n["b"]); });
        row("move to the top level", [](TNodeModel &t, N n) { t.MoveNode(n["a1"], nullptr); });
        // The rows of a1, a11 and a12 leave the plain list but stay in the filtered one, one level
        // deeper.
        row("move into a collapsed node", [](TNodeModel &t, N n) { t.MoveNode(n["a1"], n["a2"]); });
        row("move out of a collapsed node", [](TNodeModel &t, N n) { t.MoveNode(n["a21"], n["b"]); });
        row("move into a leaf", [](TNodeModel &t, N n) { t.MoveNode(n["b"], n["d"]); });
        row("move a top node down", [](TNodeModel &t, N n) { t.MoveNode(n["a"], nullptr); });
        row("move in place, one level up", [](TNodeModel &t, N n) { t.MoveNode(n["c1"], nullptr); });
        row("move to a hidden node", [](TNodeModel &t, N n) { t.MoveNode(n["b1"], n["a211"]); });
        row("expand", [](TNodeModel &t, N n) { t.SetExpanded(n["a2"], true); });
        // a21 is opened while still hidden, so opening a2 must bring in two rows at once, a21 and
        // a211.
        row("expand twice", [](TNodeModel &t, N n) {
            t.SetExpanded(n["a21"], true);
            t.SetExpanded(n["a2"], true);
        });
        row("expand a hidden node", [](TNodeModel &t, N n) { t.SetExpanded(n["a21"], true); });
        row("expand a leaf", [](TNodeModel &t, N n) { t.SetExpanded(n["d"], true); });
        row("collapse", [](TNodeModel &t, N n) { t.SetExpanded(n["a"], false); });
        // Here a2 is opened, hidden by closing a, and closed while hidden. When a opens again, a2
        // must come back collapsed, without a21.
        row("collapse a hidden node", [](TNodeModel &t, N n) { t.SetExpanded(n["a2"], true); t.SetExpanded(n["a"], false); t.SetExpanded(n["a2"], false); t.SetExpanded(n["a"], true); });
        row("rename", [](TNodeModel &t, N n) { t.SetCustomCaption(n["a12"], u"renamed1"_s); });
        row("rename out of the filter", [](TNodeModel &t, N n) { t.SetCustomCaption(n["a11"], u"renamed"_s); });
        // The records are taken first, since Clear empties the tree. After that the node pointers
        // handed to the edit are stale, and Restore builds new nodes.
        row("reset", [](TNodeModel &t, N n) {
            t.SetExpanded(n["a2"], true);
            const QList<TNodeRecord> records = t.Records();
            t.Clear();
            t.Restore(records);
        });
        row("a chain 100,000 deep, expanded and removed", [](TNodeModel &t, N n) {
            // (Nothing in the chain matches the filter.)
            TWebTreeNode *top = t.AddNode(n["b"], u"x://deep"_s, u"deep"_s, {});
            // The top is entry 0 and the loop adds 100,000 more, so chain[i] lies i levels below
            // the top.
            std::vector<TWebTreeNode *> chain{top};
            for (int i = 0; i < 100000; ++i)
                chain.push_back(t.AddNode(chain.back(), u"x://deep"_s, u"link"_s, {}));
            // The deepest first: only the top's expansion lays out rows.
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                t.SetExpanded(*it, true);
            // Guards the case itself: if the chain were not fully laid out, the removals below
            // would test little. The run is aborted at once.
            if (walked(t).size() < 100000)
                qFatal("the chain is not shown");
            // Takes out the lower part, entries 50000 to 100000, and then the top with the rest.
            // The tree is back in its first shape before the recursive filter walk runs, which
            // could not go that deep.
            t.RemoveNode(chain[50000]);
            t.RemoveNode(top);
        });
    }
    // One edit on one tree is followed by both lists, each compared with its own walk, so a row
    // passes only if the plain and the filtered view agree with the tree.
    void followsTheTree()
    {
        QFETCH(TEdit, edit);
        edit(*m_tree, m_nodes);
        QCOMPARE(listed(*m_shown), walked(*m_tree));
        QCOMPARE(listed(*m_filtered), walkedFiltered(*m_tree, u"1"_s));
    }

    // A change of a shown node's data reaches the one row; a hidden node's
    // reaches none.
    void forwardsDataChanges()
    {
        QSignalSpy changes(m_shown, &QAbstractItemModel::dataChanged);
        m_tree->SetTitle(m_nodes["a12"], u"titled"_s);
        QCOMPARE(changes.size(), 1);
        const QModelIndex changed = changes.at(0).at(0).value<QModelIndex>();
        // The signal's first two arguments are the corners of the changed range. Equal corners
        // mean that exactly one cell was reported.
        QCOMPARE(changes.at(0).at(1).value<QModelIndex>(), changed);
        QCOMPARE(m_shown->NodeOf(changed), m_nodes["a12"]);
        // a211 is hidden under the collapsed a2, so the count stays at the one change from before.
        m_tree->SetTitle(m_nodes["a211"], u"titled"_s);
        QCOMPARE(changes.size(), 1);
    }

private:
    void add(const char *parent, const char *caption)
    {
        const QString name = QString::fromLatin1(caption);
        m_nodes.insert(name, m_tree->AddNode(parent ? m_nodes.value(QString::fromLatin1(parent)) : nullptr,
                                             u"x://"_s + name, name, {}));
    }

    TNodeModel *m_tree = nullptr;
    // Nodes by their first caption. The tree owns them, so an entry dangles once an edit has
    // removed its node.
    QHash<QString, TWebTreeNode *> m_nodes;
    TShownRows *m_shown = nullptr;
    TTreeFilter *m_filter = nullptr;
    TShownRows *m_filtered = nullptr;
};

QTEST_MAIN(TestShownRows)
#include "tst_shownrows.moc"
