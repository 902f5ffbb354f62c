// The tree-editing rules that need no window: drop acceptance, what a delete
// must detach first, and moving a branch.

#include "tree/treeedit.h"
#include "tree/webtreenode.h"

#include <QTest>
#include <QTreeWidget>

class TestTreeEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // a > a1 > a11, a > a2; b
        m_tree = new QTreeWidget;
        m_a = node(nullptr, "a");
        m_a1 = node(m_a, "a1");
        m_a11 = node(m_a1, "a11");
        m_a2 = node(m_a, "a2");
        m_b = node(nullptr, "b");
    }
    void cleanup() { delete m_tree; }

    void dropAccepted_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target"); // empty: empty space
        QTest::addColumn<bool>("fromTree");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("onto itself") << "a1" << "a1" << true << false;
        QTest::newRow("onto its child") << "a1" << "a11" << true << false;
        QTest::newRow("root onto its grandchild") << "a" << "a11" << true << false;
        QTest::newRow("onto its parent") << "a1" << "a" << true << true;
        QTest::newRow("onto a sibling") << "a1" << "a2" << true << true;
        QTest::newRow("onto another root") << "a" << "b" << true << true;
        QTest::newRow("onto empty space") << "a11" << "" << true << true;
        QTest::newRow("from outside the tree") << "a1" << "b" << false << false;
        QTest::newRow("from outside onto empty space") << "a1" << "" << false << false;
    }
    void dropAccepted()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(bool, fromTree);
        QFETCH(bool, accepted);
        QObject outside;
        QObject *source = fromTree ? static_cast<QObject *>(m_tree) : &outside;
        QCOMPARE(DropAccepted(source, m_tree, byName(dragged), byName(target)), accepted);
    }

    void deleteAndChildrenPlans_data()
    {
        QTest::addColumn<QString>("current"); // empty: no current node
        QTest::addColumn<QString>("doomed");
        QTest::addColumn<bool>("detach");
        QTest::addColumn<bool>("parentBecomesCurrent");
        QTest::newRow("current itself") << "a1" << "a1" << true << false;
        QTest::newRow("current below") << "a11" << "a" << true << true;
        QTest::newRow("current is the parent") << "a" << "a" << true << false;
        QTest::newRow("current elsewhere") << "b" << "a" << false << false;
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

    // A moved branch keeps its nodes, their order and which of them are
    // expanded; a node already last where it goes stays.
    void moveBranch()
    {
        m_tree->expandAll();
        m_a1->setExpanded(false);
        m_a11->URL = QStringLiteral("x://a11");
        MoveBranch(m_tree, m_a, m_b);
        QCOMPARE(m_a->parent(), m_b);
        QCOMPARE(m_b->childCount(), 1);
        QCOMPARE(m_tree->topLevelItemCount(), 1);
        QCOMPARE(m_a->child(0), m_a1);
        QCOMPARE(m_a->child(1), m_a2);
        QCOMPARE(m_a11->URL, QStringLiteral("x://a11"));
        QVERIFY(m_a->isExpanded());
        QVERIFY(!m_a1->isExpanded());

        MoveBranch(m_tree, m_a1, nullptr);
        QCOMPARE(m_tree->topLevelItemCount(), 2);
        QCOMPARE(m_tree->topLevelItem(1), m_a1);
        QCOMPARE(m_a1->child(0), m_a11);
        // The last root node moved to the root stays where it is.
        MoveBranch(m_tree, m_a1, nullptr);
        QCOMPARE(m_tree->topLevelItem(1), m_a1);
        QCOMPARE(m_tree->topLevelItem(0), m_b);
    }

    void deleteChildren()
    {
        DeleteChildren(m_a);
        QCOMPARE(m_a->childCount(), 0);
        QCOMPARE(m_tree->topLevelItemCount(), 2);
        DeleteChildren(m_b); // none: nothing changes
        QCOMPARE(m_tree->topLevelItemCount(), 2);
        DeleteBranch(m_a);
        QCOMPARE(m_tree->topLevelItemCount(), 1);
        QCOMPARE(m_tree->topLevelItem(0), m_b);
    }

private:
    TWebTreeNode *node(TWebTreeNode *parent, const char *name)
    {
        auto *n = parent ? new TWebTreeNode(parent) : new TWebTreeNode(m_tree);
        n->SetCaption(QString::fromLatin1(name));
        return n;
    }
    TWebTreeNode *byName(const QString &name) const
    {
        for (TWebTreeNode *n : {m_a, m_a1, m_a11, m_a2, m_b}) {
            if (n->Caption() == name)
                return n;
        }
        return nullptr;
    }

    QTreeWidget *m_tree = nullptr;
    TWebTreeNode *m_a = nullptr;
    TWebTreeNode *m_a1 = nullptr;
    TWebTreeNode *m_a11 = nullptr;
    TWebTreeNode *m_a2 = nullptr;
    TWebTreeNode *m_b = nullptr;
};

QTEST_MAIN(TestTreeEdit)
#include "tst_treeedit.moc"
