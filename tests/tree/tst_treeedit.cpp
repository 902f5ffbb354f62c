// The tree-editing rules that need no window: drop acceptance and what a
// delete must detach first.

#include "tree/nodemodel.h"
#include "tree/treeedit.h"

#include <QTest>

class TestTreeEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // a > a1 > a11, a > a2; b
        m_tree = new TNodeModel;
        m_a = node(nullptr, "a");
        m_a1 = node(m_a, "a1");
        m_a11 = node(m_a1, "a11");
        m_a2 = node(m_a, "a2");
        m_b = node(nullptr, "b");
    }
    // The tree owns its nodes, so the node pointers are stale from here until the next init sets
    // them again.
    void cleanup() { delete m_tree; }

    void dropAccepted_data()
    {
        // The rows name nodes by caption because QTest builds the data table before init has made
        // a tree. The test bodies turn the captions into pointers.
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target"); // empty: empty space
        QTest::addColumn<bool>("fromTree");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("onto itself") << "a1" << "a1" << true << false;
        QTest::newRow("onto its child") << "a1" << "a11" << true << false;
        // The refusal has to reach any depth below the dragged node: a11 is two levels under a,
        // and the move would put a branch inside itself.
        QTest::newRow("root onto its grandchild") << "a" << "a11" << true << false;
        // Accepted although a1 already lies there; a drop on the present parent is a valid move.
        QTest::newRow("onto its parent") << "a1" << "a" << true << true;
        QTest::newRow("onto a sibling") << "a1" << "a2" << true << true;
        QTest::newRow("onto another root") << "a" << "b" << true << true;
        QTest::newRow("onto empty space") << "a11" << "" << true << true;
        // The same pair of nodes would be accepted from the tree itself, so this row fails only on
        // the source of the drag.
        QTest::newRow("from outside the tree") << "a1" << "b" << false << false;
        QTest::newRow("from outside onto empty space") << "a1" << "" << false << false;
    }
    void dropAccepted()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(bool, fromTree);
        QFETCH(bool, accepted);
        // Two bare objects are enough, because the table needs just two cases: the drag's source
        // is the view, or it is another object.
        QObject view, outside;
        QObject *source = fromTree ? &view : &outside;
        QCOMPARE(DropAccepted(source, &view, byName(dragged), byName(target)), accepted);
    }

    void deleteAndChildrenPlans_data()
    {
        QTest::addColumn<QString>("current"); // empty: no current node
        QTest::addColumn<QString>("doomed");
        QTest::addColumn<bool>("detach");
        QTest::addColumn<bool>("parentBecomesCurrent");
        // Deleting a1 takes its page, but deleting only its children leaves a1 in place, so the
        // current node need not change. That is why the two columns differ.
        QTest::newRow("current itself") << "a1" << "a1" << true << false;
        // Two levels lie between them, so a check of direct children would miss this case.
        QTest::newRow("current below") << "a11" << "a" << true << true;
        QTest::newRow("current is the parent") << "a" << "a" << true << false;
        QTest::newRow("current elsewhere") << "b" << "a" << false << false;
        // The current node survives when something below it goes, so nothing is detached.
        QTest::newRow("current above") << "a" << "a1" << false << false;
        QTest::newRow("no current node") << "" << "a" << false << false;
    }
    void deleteAndChildrenPlans()
    {
        QFETCH(QString, current);
        QFETCH(QString, doomed);
        QFETCH(bool, detach);
        QFETCH(bool, parentBecomesCurrent);
        QCOMPARE(DeleteDetachesPage(byName(current), byName(doomed)), detach);
        QCOMPARE(PlanDeleteChildren(byName(current), byName(doomed)) == TChildrenDelete::ParentBecomesCurrent,
                 parentBecomesCurrent);
    }

private:
    TWebTreeNode *node(TWebTreeNode *parent, const char *name)
    {
        return m_tree->AddNode(parent, QString(), QString::fromLatin1(name), {});
    }
    // Returns null for the empty string, as no node has an empty caption; the tables use that for
    // empty space and for no current node. A misspelt caption would give null as well.
    TWebTreeNode *byName(const QString &name) const
    {
        for (TWebTreeNode *n : {m_a, m_a1, m_a11, m_a2, m_b}) {
            if (n->Caption() == name)
                return n;
        }
        return nullptr;
    }

    TNodeModel *m_tree = nullptr;
    TWebTreeNode *m_a = nullptr;
    TWebTreeNode *m_a1 = nullptr;
    TWebTreeNode *m_a11 = nullptr;
    TWebTreeNode *m_a2 = nullptr;
    TWebTreeNode *m_b = nullptr;
};

QTEST_MAIN(TestTreeEdit)
#include "tst_treeedit.moc"
