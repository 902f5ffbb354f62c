// The tree as an item model: edits under QAbstractItemModelTester with the
// signals a listener sees, ids, the records a saved session is made of, and
// a chain far deeper than the call stack.

#include "support/seentext.h"
#include "tree/exportlist.h"
#include "tree/nodemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Drives TNodeModel through its edits, lookups and restores, and checks the tree, the signals and
// the ids that result. Before each row init() builds a new tree of five nodes and attaches a
// QAbstractItemModelTester, which checks the model as its signals arrive. Rows state the expected
// tree as the string shape() makes, name nodes by the captions byCaption() looks for, and state
// signals as the words TSignalLog writes. Tests that need a second tree make a local model. Nodes
// are plain pointers owned by the model, so none may be followed once its node is removed.
Q_DECLARE_METATYPE(TNodeRecord)

namespace {

// The tree as text: "a(a1(a11),a2),b", by caption.
QString shape(const TNodeModel &model)
{
    // The walk gives parents before children, and the punctuation comes from comparing each level
    // with the one before. Levels 0, 1, 2, 1, 0 for a, a1, a11, a2, b give "a", "(a1", "(a11",
    // "),a2", "),b". An empty tree gives an empty string.
    QString text;
    int lastDepth = -1;
    model.ForEachNode([&](TWebTreeNode *node, int depth) {
        Q_UNUSED(depth);
        int level = 0;
        // The level is counted through the parents, 0 for a root, so the text also checks the
        // parent links and does not rely on the depth handed in.
        for (TWebTreeNode *up = node->ParentNode(); up; up = up->ParentNode())
            ++level;
        // Nothing goes before the first node, while lastDepth is still -1. One opening bracket is
        // enough, since a walk in tree order goes down one level at a time.
        if (lastDepth >= 0) {
            if (level > lastDepth)
                text += u'(';
            for (int i = level; i < lastDepth; ++i)
                text += u')';
            if (level <= lastDepth)
                text += u',';
        }
        text += node->Caption();
        lastDepth = level;
    });
    // Closes what the last node left open: a tree ending at level 2 needs two brackets.
    for (int i = 0; i < lastDepth; ++i)
        text += u')';
    return text;
}

// Goes by the caption shown, so a node renamed to "Mine" is no longer found as "a1". Gives null
// when no node matches; edits() checks for that before it uses the target.
TWebTreeNode *byCaption(const TNodeModel &model, const QString &caption)
{
    TWebTreeNode *found = nullptr;
    model.ForEachNode([&](TWebTreeNode *node, int) {
        if (node->Caption() == caption)
            found = node;
        // False once there is a match, to end the walk there.
        return !found;
    });
    return found;
}

// The signals of the model, in order, as "name" or "dataChanged:roles".
class TSignalLog : public QObject
{
public:
    // Attach it only after a test's preparations, or their signals are logged too. It has no
    // signals or slots of its own and connects lambdas, so it needs no Q_OBJECT; with this as
    // their context, the connections end with the log.
    explicit TSignalLog(TNodeModel *model)
    {
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { log << u"inserted"_s; });
        // The one signal here taken ahead of its change: the rows still exist when it is logged.
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { log << u"removed"_s; });
        connect(model, &QAbstractItemModel::rowsMoved, this, [this] { log << u"moved"_s; });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { log << u"reset"_s; });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                    QStringList names;
                    for (int role : roles) {
                        // Roles are named in the order the model lists them, so "custom+display"
                        // and "display+custom" differ. A role not listed here adds no name, and a
                        // test cannot see from the log that it was sent.
                        switch (role) {
                        case TNodeModel::UrlRole: names << u"url"_s; break;
                        case TNodeModel::TitleRole: names << u"title"_s; break;
                        case TNodeModel::CustomCaptionRole: names << u"custom"_s; break;
                        case TNodeModel::IconIndexRole: names << u"icon"_s; break;
                        case TNodeModel::UnreadRole: names << u"unread"_s; break;
                        case TNodeModel::ExpandedRole: names << u"expanded"_s; break;
                        case Qt::DisplayRole: names << u"display"_s; break;
                        case Qt::DecorationRole: names << u"image"_s; break;
                        default: break;
                        }
                    }
                    log << u"data:"_s + names.join(u'+');
                });
    }
    // Read directly by the tests and compared as a whole, so an extra signal fails as surely as a
    // missing one.
    QStringList log;
};

} // namespace

// Holds the model and its tester for one row at a time; the slots with a _data partner run once
// per row, each on a tree of its own.
class TestNodeModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // a > a1 > a11, a > a2; b. Titles are the captions.
        m_model = new TNodeModel;
        // Attached while the model is empty, so the insertions below are checked as well. In this
        // mode what the tester finds counts as a failure of the running test.
        m_tester = new QAbstractItemModelTester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TWebTreeNode *a = add(nullptr, "a");
        // The order of the calls decides the ids: a is 1, a1 is 2, a11 is 3, a2 is 4 and b is 5,
        // which the tests of ids and records rely on.
        add(add(a, "a1"), "a11");
        add(a, "a2");
        add(nullptr, "b");
    }
    void cleanup()
    {
        // The tester goes first, while the model it watches still exists.
        delete m_tester;
        delete m_model;
    }

    // Each edit through the model leaves the tree in the shape expected,
    // announces itself once with the model's own signals, and keeps the
    // model sound for its tester. A node moved keeps its persistent index,
    // its data and its id.
    void edits_data()
    {
        // Names the branch of edits() that runs. An empty node column means no target, which the
        // inserting calls take as the root level.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("to"); // the new parent's caption, "-" for the root level
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QStringList>("announced");
        const QString all = u"a(a1(a11),a2),b"_s;
        QTest::newRow("insert under a leaf") << "insert" << "a2" << "" << "a(a1(a11),a2(new)),b"
                                             << QStringList{"inserted"};
        QTest::newRow("insert at the root level") << "insert" << "" << "" << "a(a1(a11),a2),b,new"
                                                  << QStringList{"inserted"};
        // A moved node becomes the last child of its new parent, hence a11 after a2.
        QTest::newRow("move up a level") << "move" << "a11" << "a" << "a(a1,a2,a11),b" << QStringList{"moved"};
        QTest::newRow("move up to the root") << "move" << "a1" << "-" << "a(a2),b,a1(a11)" << QStringList{"moved"};
        QTest::newRow("move down into a sibling") << "move" << "a1" << "a2" << "a(a2(a1(a11))),b"
                                                  << QStringList{"moved"};
        QTest::newRow("move into another branch") << "move" << "a1" << "b" << "a(a2),b(a1(a11))"
                                                  << QStringList{"moved"};
        QTest::newRow("move a root into another root") << "move" << "b" << "a" << "a(a1(a11),a2,b)"
                                                       << QStringList{"moved"};
        // Moving to the parent it already has still puts a node last, so a ends up behind b.
        QTest::newRow("move to the end of its own level") << "move" << "a" << "-" << "b,a(a1(a11),a2)"
                                                          << QStringList{"moved"};
        // a2 is the last child of a already: the call succeeds, yet nothing changes and nothing is
        // announced.
        QTest::newRow("move where it is already") << "move" << "a2" << "a" << all << QStringList{};
        // A node placed below its own descendant would cut the branch off from the root and close
        // it into a ring.
        QTest::newRow("move into its own branch refused") << "move" << "a" << "a11" << all << QStringList{};
        QTest::newRow("delete a branch") << "delete" << "a1" << "" << "a(a2),b" << QStringList{"removed"};
        QTest::newRow("delete a root with its branch") << "delete" << "a" << "" << "b" << QStringList{"removed"};
        QTest::newRow("delete children") << "children" << "a" << "" << "a,b" << QStringList{"removed"};
        QTest::newRow("rename") << "rename" << "a1" << "" << "a(Mine(a11),a2),b"
                                << QStringList{"data:custom+display"};
        QTest::newRow("rename to the same") << "rename-same" << "a1" << "" << all << QStringList{};
        // The first signal is from the custom caption. The title set after it stays hidden behind
        // that caption, so the display role is absent from the second.
        QTest::newRow("title under a custom caption") << "title-under-custom" << "a1" << "" << "a(Mine(a11),a2),b"
                                                      << QStringList{"data:custom+display", "data:title"};
        QTest::newRow("icon") << "icon" << "a2" << "" << all << QStringList{"data:icon+image"};
        // The unread image covers the icon: the new icon is stored and announced, but the image
        // shown does not change.
        QTest::newRow("icon while unread") << "icon-unread" << "a2" << "" << all
                                           << QStringList{"data:unread+image", "data:icon"};
        QTest::newRow("unread") << "unread" << "b" << "" << all << QStringList{"data:unread+image"};
        QTest::newRow("expand") << "expand" << "a" << "" << all << QStringList{"data:expanded"};
        QTest::newRow("address shown without a title") << "url" << "a11" << "" << all
                                                       << QStringList{"data:url+display"};
        // A branch made whole arrives in one insertion; one of a shape that
        // is no tree is not made at all.
        QTest::newRow("branch") << "branch" << "a2" << "" << "a(a1(a11),a2(F(f1(f11),f2))),b"
                                << QStringList{"inserted"};
        QTest::newRow("branch at the root level") << "branch" << "" << "" << "a(a1(a11),a2),b,F(f1(f11),f2)"
                                                  << QStringList{"inserted"};
        QTest::newRow("branch of no shape") << "branch-broken" << "a2" << "" << all << QStringList{};
    }
    void edits()
    {
        QFETCH(QString, edit);
        QFETCH(QString, node);
        QFETCH(QString, to);
        QFETCH(QString, shape);
        QFETCH(QStringList, announced);
        TWebTreeNode *target = node.isEmpty() ? nullptr : byCaption(*m_model, node);
        QVERIFY(node.isEmpty() || target);
        // The moved node's own child, to see that the branch goes along.
        const QPersistentModelIndex persistent = m_model->IndexOf(target);
        // Read now, since after a delete the target may no longer be touched.
        const quint64 id = target ? target->Id() : 0;
        const int count = m_model->NodeCount();
        // With the title gone the caption is the address, so a change of address changes the
        // display too. This is done before the log is attached, which keeps its signal out of the
        // row.
        if (edit == u"url")
            m_model->SetTitle(target, QString());

        TSignalLog signalLog(m_model);
        if (edit == u"insert") {
            m_model->AddNode(target, u"x://new"_s, u"new"_s, {});
        } else if (edit == u"move") {
            TWebTreeNode *parent = to == u"-" ? nullptr : byCaption(*m_model, to);
            // The move must fail exactly when the new parent lies inside the moved branch.
            // Contains() gives the same answer before and after a move that succeeds, so the order
            // in which the two arguments are evaluated does not matter.
            QCOMPARE(m_model->MoveNode(target, parent), !target->Contains(parent));
        } else if (edit == u"delete") {
            m_model->RemoveNode(target);
        } else if (edit == u"children") {
            m_model->RemoveChildren(target);
        } else if (edit == u"rename") {
            m_model->SetCustomCaption(target, u"Mine"_s);
        } else if (edit == u"rename-same") {
            // a1 has no custom caption, so setting an empty one changes nothing and sends nothing.
            m_model->SetCustomCaption(target, QString());
        } else if (edit == u"title-under-custom") {
            m_model->SetCustomCaption(target, u"Mine"_s);
            m_model->SetTitle(target, u"Page"_s);
        } else if (edit == u"icon") {
            m_model->SetIconIndex(target, 9);
            QCOMPARE(target->ImageIndex(), 9);
        } else if (edit == u"icon-unread") {
            m_model->SetUnread(target, true);
            m_model->SetIconIndex(target, 9);
            QCOMPARE(target->ImageIndex(), int(TWebTreeNode::UnreadImage));
        } else if (edit == u"unread") {
            m_model->SetUnread(target, true);
            // The second call finds the value already set and must stay silent; the row expects
            // one signal.
            m_model->SetUnread(target, true);
        } else if (edit == u"expand") {
            m_model->SetExpanded(target, true);
            m_model->SetExpanded(target, true);
            QVERIFY(target->Expanded());
        } else if (edit == u"branch") {
            // A branch is listed in tree order with depths counted from its top: 0, 1, 2, 1 puts
            // f11 under f1 and f2 back under F. The call returns the top node.
            TWebTreeNode *top = m_model->AddBranch(target, { { 0, {}, u"F"_s }, { 1, u"x://f1"_s, u"f1"_s },
                                                             { 2, u"x://f11"_s, u"f11"_s }, { 1, u"x://f2"_s, u"f2"_s } });
            QVERIFY(top);
            QCOMPARE(top->Caption(), u"F"_s);
        } else if (edit == u"branch-broken") {
            // Four lists that are no single tree: a level skipped, a second top, a first entry not
            // at depth 0, and no entry. A partly built branch would show in the log or in the
            // shape.
            QVERIFY(!m_model->AddBranch(target, { { 0, {}, u"F"_s }, { 2, u"x://f1"_s, u"f1"_s } }));
            QVERIFY(!m_model->AddBranch(target, { { 0, {}, u"F"_s }, { 0, u"x://f1"_s, u"f1"_s } }));
            QVERIFY(!m_model->AddBranch(target, { { 1, u"x://f1"_s, u"f1"_s } }));
            QVERIFY(!m_model->AddBranch(target, {}));
        } else if (edit == u"url") {
            m_model->SetURL(target, u"x://moved"_s);
            QCOMPARE(target->Caption(), u"x://moved"_s);
        }
        QCOMPARE(signalLog.log, announced);
        // The node's caption is now its address, so the shape column, written with the old
        // captions, no longer applies.
        if (edit == u"url")
            return;
        // The scope is spelled out because the local variable shape hides the function.
        QCOMPARE(::shape(*m_model), shape);

        if (edit == u"move") {
            QVERIFY(persistent.isValid());
            QCOMPARE(m_model->NodeOf(persistent), target);
            QCOMPARE(persistent.data().toString(), node);
            // The index worked out anew and the one Qt carried along through the move must be the
            // same.
            QCOMPARE(m_model->IndexOf(target), QModelIndex(persistent));
            QCOMPARE(target->Id(), id);
            QCOMPARE(m_model->NodeById(id), target);
            QCOMPARE(m_model->NodeCount(), count);
        }
        if (edit == u"delete" || edit == u"children") {
            // Removing the children leaves the target itself, and with it the index; removing the
            // node makes the index invalid.
            QCOMPARE(persistent.isValid(), edit == u"children");
            // Deleting a takes a, a1, a11 and a2, so 4 nodes; its children alone are 3. The rows
            // on a1 delete it with a11, so 2.
            QCOMPARE(m_model->NodeCount(), count - (node == u"a" ? (edit == u"delete" ? 4 : 3) : 2));
        }
        // Every node's row and parent agree with the lists they sit in.
        m_model->ForEachNode([&](TWebTreeNode *n, int) {
            const QModelIndex index = m_model->IndexOf(n);
            QCOMPARE(m_model->index(index.row(), 0, index.parent()), index);
            QCOMPARE(m_model->NodeOf(index.parent()), n->ParentNode());
        });
    }

    // A folder (a node without an address) is no page's node: looking up an
    // empty address finds none, one by one or in bulk, so no navigation
    // lands on it. It is never unread and shows the folder image until it
    // is given an icon of its own.
    void foldersAreNoPages()
    {
        TWebTreeNode *a = byCaption(*m_model, u"a"_s);
        // One folder below a and one at the root level, so each level searched has an empty
        // address that a plain comparison would match.
        TWebTreeNode *folder = m_model->AddBranch(a, { { 0, {}, u"F"_s } });
        TWebTreeNode *rootFolder = m_model->AddBranch(nullptr, { { 0, {}, u"R"_s } });
        QVERIFY(folder && rootFolder);
        QCOMPARE(m_model->FindNode(a, QString()), nullptr);
        QCOMPARE(m_model->FindNode(folder, QString()), nullptr);
        QCOMPARE(m_model->FindNode(nullptr, QString()), nullptr);
        // The empty address is asked for next to a real one, to take the bulk lookup rather than
        // the single one.
        const QList<TWebTreeNode *> found
                = m_model->AddNodes(a, { { QString(), u"n"_s }, { u"x://n"_s, u"n"_s } }, TNodeModel::FindExisting);
        QVERIFY(found.first() != folder);

        m_model->SetUnread(folder, true);
        QVERIFY(!folder->Unread());
        QCOMPARE(folder->ImageIndex(), int(TWebTreeNode::FolderImage));
        m_model->SetIconIndex(folder, 5);
        QCOMPARE(folder->ImageIndex(), 5);
        // Icon index 0 stands for no icon of its own, so the folder image comes back.
        m_model->SetIconIndex(folder, 0);
        QCOMPARE(folder->ImageIndex(), int(TWebTreeNode::FolderImage));
    }

    // Ids count from 1, are unique and never come back after deletes; a
    // restore goes on above the largest restored id.
    void idsUniqueAndNeverReused()
    {
        QSet<quint64> seen;
        m_model->ForEachNode([&](TWebTreeNode *n, int) { seen.insert(n->Id()); });
        // The five nodes that init() adds.
        QCOMPARE(seen, (QSet<quint64>{1, 2, 3, 4, 5}));
        TWebTreeNode *b = byCaption(*m_model, u"b"_s);
        m_model->RemoveNode(b);
        m_model->RemoveChildren(byCaption(*m_model, u"a"_s));
        // Id 5 was b, the first node removed.
        QVERIFY(!m_model->NodeById(5));
        for (int i = 0; i < 3; ++i) {
            TWebTreeNode *n = add(nullptr, "n");
            QVERIFY(!seen.contains(n->Id()));
            QCOMPARE(m_model->NodeById(n->Id()), n);
            seen.insert(n->Id());
        }
        // The three nodes added took 6, 7 and 8, though only a was left in the tree.
        QCOMPARE(m_model->NextId(), quint64(9));
        m_model->Clear();
        // Clear() empties the tree but does not set the count back.
        QCOMPARE(add(nullptr, "after clear")->Id(), quint64(9));

        TNodeModel other;
        // Ids may have gaps: the next one comes from the largest, 40, and not from the number of
        // records.
        QVERIFY(other.Restore({record(40, 0, 0, "x"), record(7, 40, 0, "y")}));
        QCOMPARE(other.NextId(), quint64(41));
        QCOMPARE(other.AddNode(nullptr, u"x://z"_s, QString(), {})->Id(), quint64(41));
        // The last id a restored tree may hold: new ones follow it.
        QVERIFY(other.Restore({record(MaxNodeId, 0, 0, "x")}));
        // The limit applies to restored records, not to nodes added later.
        QCOMPARE(other.AddNode(nullptr, u"x://z"_s, QString(), {})->Id(), MaxNodeId + 1);
    }

    // The records of a tree rebuild it, ids, data and expansion included, in
    // one reset; records in another order give the same tree.
    void recordsRestore()
    {
        // The fields set here leave their defaults, so a restore that lost one of them would show
        // when the records are compared.
        TWebTreeNode *a1 = byCaption(*m_model, u"a1"_s);
        m_model->SetCustomCaption(a1, u"Mine"_s);
        m_model->SetIconIndex(a1, 12);
        m_model->SetUnread(byCaption(*m_model, u"a2"_s), true);
        m_model->SetExpanded(byCaption(*m_model, u"a"_s), true);
        const QList<TNodeRecord> records = m_model->Records();
        QCOMPARE(records.size(), 5);
        // Records come in tree order, a, a1, a11, a2, b, and the indexes below count on it.
        QCOMPARE(records.at(1).id, a1->Id());
        QCOMPARE(records.at(1).parentId, a1->ParentNode()->Id());
        // Positions count among siblings from 0: a1 is the first child of a and a2 the second,
        // whatever lies between them in the list.
        QCOMPARE(records.at(1).position, 0);
        QCOMPARE(records.at(3).position, 1); // a2
        QCOMPARE(records.at(4).parentId, quint64(0)); // b

        TNodeModel copy;
        QAbstractItemModelTester tester(&copy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TSignalLog signalLog(&copy);
        // Reversed, each child comes ahead of its parent, so Restore() cannot link nodes in a
        // single pass that expects parents first.
        QList<TNodeRecord> shuffled(records.crbegin(), records.crend());
        QVERIFY(copy.Restore(shuffled));
        QCOMPARE(signalLog.log, QStringList{"reset"});
        // Compares the whole records in tree order, whatever order they were restored in.
        QCOMPARE(copy.Records(), records);
        QCOMPARE(shape(copy), u"a(Mine(a11),a2),b"_s);
        QCOMPARE(copy.NodeById(a1->Id())->CustomCaption(), u"Mine"_s);
    }

    void restoreRefusesBrokenRecords_data()
    {
        QTest::addColumn<QList<TNodeRecord>>("records");
        // Id 0 is taken: as a parent id it means the root level.
        QTest::newRow("id 0") << QList<TNodeRecord>{record(0, 0, 0, "x")};
        QTest::newRow("repeated id") << QList<TNodeRecord>{record(3, 0, 0, "x"), record(3, 0, 1, "y")};
        QTest::newRow("missing parent") << QList<TNodeRecord>{record(1, 0, 0, "x"), record(2, 9, 0, "y")};
        // Nodes 2 and 3 are each other's parent. Both parents exist, so looking parents up is not
        // enough; neither node can be reached from a root.
        QTest::newRow("cycle") << QList<TNodeRecord>{record(1, 0, 0, "x"), record(2, 3, 0, "y"), record(3, 2, 0, "z")};
        QTest::newRow("own parent") << QList<TNodeRecord>{record(1, 1, 0, "x")};
        // New ids count on from the largest: these leave none, or too few.
        QTest::newRow("the largest id there is")
                << QList<TNodeRecord>{record(1, 0, 0, "x"), record(~quint64(0), 1, 0, "y")};
        // The smallest id refused for its size; idsUniqueAndNeverReused() restores MaxNodeId
        // itself.
        QTest::newRow("an id past the last allowed") << QList<TNodeRecord>{record(MaxNodeId + 1, 0, 0, "x")};
    }
    void restoreRefusesBrokenRecords()
    {
        QFETCH(QList<TNodeRecord>, records);
        const QList<TNodeRecord> before = m_model->Records();
        TSignalLog signalLog(m_model);
        // Refusal has to be decided before the old tree is touched: the records stay equal and no
        // reset is sent.
        QVERIFY(!m_model->Restore(records));
        QCOMPARE(m_model->Records(), before);
        QVERIFY(signalLog.log.isEmpty());
    }

    // A chain of 100,000 nodes is walked, exported, saved, restored and
    // deleted without running out of stack.
    void deepChain()
    {
        constexpr int Depth = 100000;
        TNodeModel model;
        TWebTreeNode *top = model.AddNode(nullptr, u"x://0"_s, QString(), {});
        // Ends up at the deepest node of the chain, which the checks below use.
        TWebTreeNode *up = top;
        for (int i = 1; i < Depth; ++i)
            up = model.AddNode(up, u"x://%1"_s.arg(i), QString(), {});
        model.SetExpanded(top, true);

        int visited = 0;
        int deepest = 0;
        // Depths are counted from the node the walk starts at, which is 0, so the last of 100,000
        // nodes is at 99,999.
        TNodeModel::ForEachInBranch(top, [&](TWebTreeNode *, int depth) {
            ++visited;
            deepest = std::max(deepest, depth);
        });
        QCOMPARE(visited, Depth);
        QCOMPARE(deepest, Depth - 1);
        QVERIFY(top->Contains(up));

        const QList<TExportEntry> entries = ExportEntries(top);
        // The export leaves out the top node and puts its children at depth 0: one entry fewer,
        // and the last at depth 99,998.
        QCOMPARE(entries.size(), Depth - 1);
        QCOMPARE(entries.last().depth, Depth - 2);
        QCOMPARE(entries.last().url, up->URL());

        const QList<TNodeRecord> records = model.Records();
        TNodeModel copy;
        QVERIFY(copy.Restore(records));
        QCOMPARE(copy.NodeCount(), Depth);
        QCOMPARE(copy.NodeById(up->Id())->URL(), up->URL());

        // Taken out to the root level first, the deepest node outlives the deletion of the chain
        // and is the one counted after it.
        QVERIFY(model.MoveNode(up, nullptr));
        model.RemoveNode(top);
        QCOMPARE(model.NodeCount(), 1);
        copy.Clear();
        QCOMPARE(copy.NodeCount(), 0);
    }

    // Every way an address becomes a node's keeps it in one encoded form,
    // whichever form it came in; either form finds the node again. A tree
    // kept by an earlier version holds the engine's pretty form: a lookup in
    // that form still finds it.
    void addressesKeptEncoded_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("kept");
        QTest::newRow("markup") << u"http://h/<img src=\"/dev/zero\">"_s
                                << u"http://h/%3Cimg%20src=%22/dev/zero%22%3E"_s;
        QTest::newRow("engine's pretty form")
                << u"http://h/a b?q=\u00fc"_s << u"http://h/a%20b?q=%C3%BC"_s;
        // An escape already there is left alone: %20 does not turn into %2520.
        QTest::newRow("already encoded") << u"http://h/a%20b"_s << u"http://h/a%20b"_s;
    }
    void addressesKeptEncoded()
    {
        QFETCH(QString, given);
        QFETCH(QString, kept);
        TWebTreeNode *a = byCaption(*m_model, u"a"_s);
        TWebTreeNode *made = m_model->AddNode(a, given, u"made"_s, {});
        QCOMPARE(made->URL(), kept);
        // The last two requests are one address in two forms. They must give the same node, so the
        // lookup also sees nodes made earlier in the same call.
        const QList<TWebTreeNode *> batch =
                m_model->AddNodes(nullptr, { { u"x://other"_s, {} }, { given, {} }, { kept, {} } },
                                  TNodeModel::FindExisting);
        QCOMPARE(batch.at(1)->URL(), kept);
        QCOMPARE(batch.at(2), batch.at(1));
        TWebTreeNode *branch =
                m_model->AddBranch(nullptr, { { 0, {}, u"F"_s }, { 1, given, u"in"_s } });
        QCOMPARE(branch->ChildNode(0)->URL(), kept);
        TWebTreeNode *b = byCaption(*m_model, u"b"_s);
        // With AddNode, AddNodes and AddBranch above, SetURL is the fourth way in that is checked.
        m_model->SetURL(b, given);
        QCOMPARE(b->URL(), kept);
        QCOMPARE(m_model->FindNode(a, given), made);
        QCOMPARE(m_model->FindNode(a, kept), made);
        // Finds the node instead of adding a second one beside it.
        QCOMPARE(m_model->AddNode(a, given, QString(), TNodeModel::FindExisting), made);

        TNodeRecord old = record(1, 0, 0, "");
        old.url = given;
        TNodeModel earlier;
        QVERIFY(earlier.Restore({ old }));
        // Restore() takes the address as the record has it and does not encode it.
        QCOMPARE(earlier.Root(0)->URL(), given);
        QCOMPARE(earlier.FindNode(nullptr, given), earlier.Root(0));
        // The bulk lookup must match the unencoded address as well, or the old page would get a
        // second node.
        QCOMPARE(earlier.AddNodes(nullptr, { { given, {} }, { given, {} } },
                                  TNodeModel::FindExisting)
                         .first(),
                 earlier.Root(0));
    }

    // The tooltip shows the address as it stands, never as markup: also an
    // address that an earlier version kept with a '<' in it.
    void toolTipShowsAddressAsItStands_data()
    {
        QTest::addColumn<QString>("address");
        for (const auto &[name, text] : HostileTexts())
            QTest::newRow(name) << text;
    }
    void toolTipShowsAddressAsItStands()
    {
        QFETCH(QString, address);
        TNodeRecord old = record(1, 0, 0, "");
        old.url = address;
        // Restoring is what puts an unencoded address into the tree; AddNode would encode it.
        QVERIFY(m_model->Restore({ old }));
        const QString tip = m_model->index(0, 0).data(Qt::ToolTipRole).toString();
        QCOMPARE(SeenText(tip), address);
        TWebTreeNode *made = m_model->AddNode(nullptr, address, QString(), {});
        // This node's address was encoded on the way in, so the tip is compared with what the node
        // holds and not with the text given.
        QCOMPARE(SeenText(m_model->IndexOf(made).data(Qt::ToolTipRole).toString()), made->URL());
    }

private:
    TWebTreeNode *add(TWebTreeNode *parent, const char *caption)
    {
        return m_model->AddNode(parent, u"x://"_s + QLatin1StringView(caption), QString::fromLatin1(caption), {});
    }
    // Fields not set here keep the defaults of TNodeRecord. A parent id of 0 makes the record a
    // root.
    static TNodeRecord record(quint64 id, quint64 parentId, int position, const char *url)
    {
        TNodeRecord r;
        r.id = id;
        r.parentId = parentId;
        r.position = position;
        r.url = QString::fromLatin1(url);
        return r;
    }

    TNodeModel *m_model = nullptr;
    QAbstractItemModelTester *m_tester = nullptr;
};

QTEST_MAIN(TestNodeModel)
#include "tst_nodemodel.moc"
