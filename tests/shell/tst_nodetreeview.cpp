// The tree view over the node model: its expansion and the nodes' expanded
// flags follow each other, also across inserts, moves and a restore; the
// user folds and unfolds by the arrow, a double click and the keys; a screen
// reader reads the rows as a tree.

#include "shell/nodetreeview.h"
#include "tree/nodemodel.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QStyle>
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
        QVERIFY(m_view->IsExpanded(m_a));
        QCOMPARE(visibleRows(), (QStringList{"a", "a1", "a2", "b"}));
        // The user folds a by its arrow, which selects nothing.
        m_view->SetCurrentNode(m_b);
        clickArrow(m_a);
        QVERIFY(!m_a->Expanded());
        QCOMPARE(m_view->SelectedNode(), m_b);
        QCOMPARE(visibleRows(), (QStringList{"a", "b"}));
        m_model->SetExpanded(m_a1, true);
        QCOMPARE(visibleRows(), (QStringList{"a", "b"}));
        m_model->SetExpanded(m_a, true);
        QCOMPARE(visibleRows(), (QStringList{"a", "a1", "a11", "a2", "b"}));
        // The arrow again, a double click on the node, and once more.
        clickArrow(m_a1);
        QVERIFY(!m_a1->Expanded());
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, m_view->NodeRect(m_a1).center());
        QVERIFY(m_a1->Expanded());
        QCOMPARE(visibleRows(), (QStringList{"a", "a1", "a11", "a2", "b"}));
    }

    // The keys: Left folds, else goes to the parent; Right unfolds, else
    // goes to the first child (where the style walks the tree by them);
    // + and - unfold and fold, * unfolds the whole branch.
    void keysFoldAndUnfold()
    {
        m_view->setFocus();
        m_view->SetCurrentNode(m_a);
        const bool walk = m_view->style()->styleHint(QStyle::SH_ItemView_ArrowKeysNavigateIntoChildren, nullptr, m_view);
        QTest::keyClick(m_view, Qt::Key_Right);
        QVERIFY(m_a->Expanded());
        QCOMPARE(m_view->CurrentNode(), m_a);
        QTest::keyClick(m_view, Qt::Key_Right);
        QCOMPARE(m_view->CurrentNode(), walk ? m_a1 : m_a);
        m_view->SetCurrentNode(m_a1);
        QTest::keyClick(m_view, Qt::Key_Left);
        QCOMPARE(m_view->CurrentNode(), walk ? m_a : m_a1);
        QTest::keyClick(m_view, Qt::Key_Left);
        QVERIFY(!m_a->Expanded());
        QCOMPARE(m_view->CurrentNode(), m_a);
        QTest::keyClick(m_view, Qt::Key_Asterisk);
        QVERIFY(m_a->Expanded() && m_a1->Expanded());
        QCOMPARE(visibleRows(), (QStringList{"a", "a1", "a11", "a2", "b"}));
        QTest::keyClick(m_view, Qt::Key_Minus);
        QVERIFY(!m_a->Expanded());
        QTest::keyClick(m_view, Qt::Key_Plus);
        QVERIFY(m_a->Expanded());
        QCOMPARE(visibleRows(), (QStringList{"a", "a1", "a11", "a2", "b"}));
    }

    // Each row is indented by its depth: a deeper row's caption starts
    // further right, rows of one depth line up, and the whole row, the
    // indentation too, is the node's.
    void rowsAreIndented()
    {
        m_model->SetExpanded(m_a, true);
        m_model->SetExpanded(m_a1, true);
        const int a = m_view->NodeRect(m_a).left();
        const int a1 = m_view->NodeRect(m_a1).left();
        const int a11 = m_view->NodeRect(m_a11).left();
        QVERIFY(a < a1 && a1 < a11);
        QCOMPARE(a11 - a1, a1 - a);
        QCOMPARE(m_view->NodeRect(m_a->ChildNode(1)).left(), a1);
        QCOMPARE(m_view->NodeRect(m_b).left(), a);
        QCOMPARE(m_view->NodeAt(QPoint(1, m_view->NodeRect(m_a11).center().y())), m_a11);
    }

    // The view places every row itself: in a list longer than the view,
    // scrolling to a node shows its row where the pointer finds it, and the
    // keys walk the rows, a page at a time too, keeping the current one on
    // screen.
    void longListScrollsAndWalks()
    {
        // Below the last row of a short list there is no node.
        QCOMPARE(m_view->NodeAt(QPoint(1, m_view->viewport()->height() - 1)), nullptr);
        for (int i = 0; i < 200; ++i)
            add(m_b, QByteArray("b" + QByteArray::number(i)).constData());
        m_model->SetExpanded(m_b, true);
        TWebTreeNode *last = m_b->ChildNode(199);
        const QRect area = m_view->viewport()->rect();
        QVERIFY(!area.intersects(m_view->NodeRect(last)));
        m_view->ScrollToNode(last);
        QVERIFY(area.contains(m_view->NodeRect(last)));
        QCOMPARE(m_view->NodeAt(m_view->NodeRect(last).center()), last);
        QCOMPARE(m_view->NodeAt(m_view->NodeRect(m_b->ChildNode(150)).center()), m_b->ChildNode(150));

        m_view->setFocus();
        m_view->SetCurrentNode(m_a);
        QTest::keyClick(m_view, Qt::Key_Down);
        QCOMPARE(m_view->CurrentNode(), m_b);
        QTest::keyClick(m_view, Qt::Key_Down);
        QCOMPARE(m_view->CurrentNode(), m_b->ChildNode(0));
        QTest::keyClick(m_view, Qt::Key_PageDown);
        TWebTreeNode *paged = m_view->CurrentNode();
        QVERIFY(paged->ParentNode() == m_b && paged->Row() > 5);
        QVERIFY(area.contains(m_view->NodeRect(paged)));
        QTest::keyClick(m_view, Qt::Key_End);
        QCOMPARE(m_view->CurrentNode(), last);
        QVERIFY(area.contains(m_view->NodeRect(last)));
        QTest::keyClick(m_view, Qt::Key_Up);
        QCOMPARE(m_view->CurrentNode(), m_b->ChildNode(198));
        QTest::keyClick(m_view, Qt::Key_Home);
        QCOMPARE(m_view->CurrentNode(), m_a);
        QVERIFY(area.contains(m_view->NodeRect(m_a)));
        QVERIFY(!area.intersects(m_view->NodeRect(last)));
    }

    // A screen reader reads the rows as the tree they show: the view is a
    // tree, each shown row an item that tells whether it can be expanded
    // and is, its level and its place among its siblings; the focus is on
    // the current row. Toggling a row expands or collapses its node as its
    // arrow does, and each row's item stays with its node.
    void accessibleTree()
    {
        m_model->SetExpanded(m_a, true);
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view));
        m_view->setFocus();
        QTRY_VERIFY(m_view->hasFocus());
        m_view->SetCurrentNode(m_a1);
        QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(m_view);
        QVERIFY(tree);
        QCOMPARE(tree->role(), QAccessible::Tree);
        QAccessibleTableInterface *table = tree->tableInterface();
        QVERIFY(table);
        struct TRow
        {
            const char *name;
            bool expandable;
            bool expanded;
            const char *description;
        };
        const TRow rows[] = {
            {"a", true, true, "level 1, 1 of 2, expanded"},
            {"a1", true, false, "level 2, 1 of 2, collapsed"},
            {"a2", false, false, "level 2, 2 of 2"},
            {"b", false, false, "level 1, 2 of 2"},
        };
        QCOMPARE(table->rowCount(), 4);
        QCOMPARE(tree->childCount(), 4);
        for (int i = 0; i < 4; ++i) {
            QAccessibleInterface *row = table->cellAt(i, 0);
            QVERIFY(row);
            QCOMPARE(row->text(QAccessible::Name), QLatin1StringView(rows[i].name));
            QCOMPARE(row->role(), QAccessible::TreeItem);
            QCOMPARE(row->text(QAccessible::Description), QLatin1StringView(rows[i].description));
            const QAccessible::State state = row->state();
            QCOMPARE(bool(state.expandable), rows[i].expandable);
            QCOMPARE(bool(state.expanded), rows[i].expanded);
            QCOMPARE(bool(state.collapsed), rows[i].expandable && !rows[i].expanded);
            QCOMPARE(bool(state.focused), i == 1);
            QCOMPARE(bool(state.selected), i == 1);
            QCOMPARE(row->tableCellInterface()->rowIndex(), i);
            QCOMPARE(tree->indexOfChild(row), i);
            QCOMPARE(tree->child(i), row);
            QCOMPARE(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()),
                     rows[i].expandable);
        }
        QCOMPARE(tree->focusChild(), tree->child(1));
        // The level shows in the rows' places as well.
        QVERIFY(tree->child(1)->rect().left() > tree->child(0)->rect().left());
        QCOMPARE(tree->child(3)->rect().left(), tree->child(0)->rect().left());

        QAccessibleInterface *a1 = tree->child(1);
        a1->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(m_a1->Expanded());
        QCOMPARE(visibleRows(), (QStringList{"a", "a1", "a11", "a2", "b"}));
        QCOMPARE(tree->childCount(), 5);
        QCOMPARE(tree->child(1), a1);
        QVERIFY(a1->state().expanded && !a1->state().collapsed);
        QCOMPARE(tree->child(2)->text(QAccessible::Name), u"a11"_s);
        QCOMPARE(tree->child(2)->text(QAccessible::Description), u"level 3, 1 of 1"_s);
        QCOMPARE(tree->indexOfChild(tree->child(4)), 4);
        tree->child(0)->actionInterface()->doAction(u"collapse"_s);
        QVERIFY(!m_a->Expanded());
        QCOMPARE(tree->childCount(), 2);
        QCOMPARE(tree->child(1)->text(QAccessible::Name), u"b"_s);
        QVERIFY(tree->child(0)->state().collapsed);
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
        QCOMPARE(m_view->IsExpanded(m_a), expanded);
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
        QVERIFY(m_view->IsExpanded(m_a1));
        QCOMPARE(m_view->CurrentNode(), m_a11);
    }

    // Rows removed below an expanded node leave the rest as it was; the
    // current row leaves a removed one.
    void removeKeepsExpansion()
    {
        m_model->SetExpanded(m_a, true);
        m_model->SetExpanded(m_a1, true);
        TWebTreeNode *a2 = m_a->ChildNode(1);
        m_view->SetCurrentNode(a2);
        m_model->RemoveNode(a2);
        m_view->grab();
        QCOMPARE(visibleRows(), (QStringList{"a", "a1", "a11", "b"}));
        QVERIFY(m_view->IsExpanded(m_a) && m_a->Expanded());
        QVERIFY(m_view->CurrentNode() != nullptr);
        QCOMPARE(m_view->NodeAt(m_view->NodeRect(m_b).center()), m_b);
        // The last child: a1 loses its branch.
        m_model->RemoveNode(m_a11);
        m_view->grab();
        QCOMPARE(visibleRows(), (QStringList{"a", "a1", "b"}));
        add(m_a1, "again");
        QCOMPARE(visibleRows(), (QStringList{"a", "a1", "again", "b"}));
        QCOMPARE(m_view->NodeAt(m_view->NodeRect(m_b).center()), m_b);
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

    // Making a hidden node current unfolds its ancestors.
    void currentNodeIsShown()
    {
        m_view->SetCurrentNode(m_a11);
        QVERIFY(m_a->Expanded() && m_a1->Expanded());
        QCOMPARE(m_view->CurrentNode(), m_a11);
        QCOMPARE(visibleRows(), (QStringList{"a", "a1", "a11", "a2", "b"}));
    }

    // The current node whose row is hidden, by folding an ancestor or by a
    // move below a folded node, stays current and selected, and nobody is
    // told of a change; shown again, it has its row back.
    void hiddenCurrentStays_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("ancestor folded") << false;
        QTest::newRow("moved below a folded node") << true;
    }
    void hiddenCurrentStays()
    {
        QFETCH(bool, move);
        m_model->SetExpanded(m_a, true);
        m_model->SetExpanded(m_a1, true);
        m_view->SetCurrentNode(m_a11);
        QSignalSpy changes(m_view, &TNodeTreeView::currentNodeChanged);
        if (move)
            QVERIFY(m_model->MoveNode(m_a11, m_b));
        else
            m_model->SetExpanded(m_a, false);
        QVERIFY(!m_view->IndexOf(m_a11).isValid());
        QCOMPARE(m_view->CurrentNode(), m_a11);
        QCOMPARE(m_view->SelectedNode(), m_a11);
        m_model->SetExpanded(move ? m_b : m_a, true);
        QCOMPARE(m_view->currentIndex(), m_view->IndexOf(m_a11));
        QCOMPARE(m_view->SelectedNode(), m_a11);
        QCOMPARE(changes.size(), 0);
    }

private:
    void clickArrow(TWebTreeNode *node)
    {
        const QRect caption = m_view->NodeRect(node);
        QVERIFY(caption.isValid());
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                          QPoint(caption.left() - m_view->indentation() / 2, caption.center().y()));
    }
    TWebTreeNode *add(TWebTreeNode *parent, const char *caption)
    {
        return m_model->AddNode(parent, u"x://"_s + QLatin1StringView(caption), QString::fromLatin1(caption), {});
    }
    // The captions of the rows the view shows, top to bottom.
    QStringList visibleRows() const
    {
        QStringList rows;
        for (QModelIndex index = m_view->model()->index(0, 0); index.isValid();
             index = index.siblingAtRow(index.row() + 1))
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
