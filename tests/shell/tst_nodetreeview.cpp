// The tree view over the node model: its expansion and the nodes' expanded
// flags follow each other, also across inserts, moves and a restore.

#include "shell/nodetreeview.h"
#include "tree/nodemodel.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestNodeTreeView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // a > a1 > a11, a > a2; b
        m_model = new TNodeModel;
        m_view = new TNodeTreeView;
        m_view->SetNodeModel(m_model);
        m_a = add(nullptr, "a");
        m_a1 = add(m_a, "a1");
        m_a11 = add(m_a1, "a11");
        add(m_a, "a2");
        m_b = add(nullptr, "b");
        m_view->resize(300, 400);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view));
    }
    void cleanup()
    {
        delete m_view;
        delete m_model;
    }

    void flagAndViewFollowEachOther()
    {
        m_model->SetExpanded(m_a, true);
        QVERIFY(m_view->isExpanded(m_view->IndexOf(m_a)));
        // The user folds and unfolds.
        m_view->collapse(m_view->IndexOf(m_a));
        QVERIFY(!m_a->Expanded());
        m_view->expand(m_view->IndexOf(m_a1));
        QVERIFY(m_a1->Expanded());
        QCOMPARE(visibleRows(), (QStringList{"a", "b"}));
        m_model->SetExpanded(m_a, true);
        QCOMPARE(visibleRows(), (QStringList{"a", "a1", "a11", "a2", "b"}));
    }

    // A node expanded or folded keeps that state when rows are inserted
    // below it, and the current node stays.
    void insertKeepsExpansionAndCurrent_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::newRow("expanded") << true;
        QTest::newRow("collapsed") << false;
    }
    void insertKeepsExpansionAndCurrent()
    {
        QFETCH(bool, expanded);
        m_model->SetExpanded(m_a, expanded);
        // Not a node inside the branch: making that current would unfold it.
        m_view->SetCurrentNode(m_a);
        TWebTreeNode *added = add(m_a, "new");
        QCOMPARE(m_a->Expanded(), expanded);
        QCOMPARE(m_view->isExpanded(m_view->IndexOf(m_a)), expanded);
        QCOMPARE(m_view->CurrentNode(), m_a);
        QCOMPARE(m_view->SelectedNode(), m_a);
        QCOMPARE(visibleRows().contains(u"new"_s), expanded);
        QCOMPARE(m_view->NodeRect(added).isValid(), expanded);
        if (expanded)
            QCOMPARE(m_view->NodeAt(m_view->NodeRect(added).center()), added);
    }

    // A moved branch keeps which of its nodes are expanded, in the view too.
    void moveKeepsExpansion()
    {
        m_model->SetExpanded(m_a, true);
        m_model->SetExpanded(m_a1, true);
        m_model->SetExpanded(m_b, true);
        m_view->SetCurrentNode(m_a11);
        QVERIFY(m_model->MoveNode(m_a1, m_b));
        QCOMPARE(visibleRows(), (QStringList{"a", "a2", "b", "a1", "a11"}));
        QVERIFY(m_view->isExpanded(m_view->IndexOf(m_a1)));
        QCOMPARE(m_view->CurrentNode(), m_a11);
    }

    // A restored tree shows the expansion its records had.
    void restoreShowsExpansion()
    {
        m_model->SetExpanded(m_a, true);
        m_model->SetExpanded(m_a1, true);
        const QList<TNodeRecord> records = m_model->Records();
        m_model->Clear();
        QCOMPARE(visibleRows(), QStringList());
        QVERIFY(m_model->Restore(records));
        QCOMPARE(visibleRows(), (QStringList{"a", "a1", "a11", "a2", "b"}));
    }

private:
    TWebTreeNode *add(TWebTreeNode *parent, const char *caption)
    {
        return m_model->AddNode(parent, u"x://"_s + QLatin1StringView(caption), QString::fromLatin1(caption), {});
    }
    // The captions of the rows the view shows, top to bottom.
    QStringList visibleRows() const
    {
        QStringList rows;
        for (QModelIndex index = m_model->index(0, 0); index.isValid(); index = m_view->indexBelow(index))
            rows << index.data().toString();
        return rows;
    }

    TNodeModel *m_model = nullptr;
    TNodeTreeView *m_view = nullptr;
    TWebTreeNode *m_a = nullptr;
    TWebTreeNode *m_a1 = nullptr;
    TWebTreeNode *m_a11 = nullptr;
    TWebTreeNode *m_b = nullptr;
};

QTEST_MAIN(TestNodeTreeView)
#include "tst_nodetreeview.moc"
