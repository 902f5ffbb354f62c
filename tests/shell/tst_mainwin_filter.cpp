// The tree filter of the main window, on the fake control: the line follows
// Ctrl+Shift+F and Esc, filtering only hides rows, ending it puts the tree
// back as it was, and the tree's commands act on the row picked in the
// filtered tree.

#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "support/fakebrowsercontrol.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// Every node's expansion in the view, by caption; the node's flag agrees.
QMap<QString, bool> expansion(TNodeTreeView *tree)
{
    QMap<QString, bool> map;
    tree->NodeModel()->ForEachNode([&](TWebTreeNode *node, int) {
        const bool expanded = tree->isExpanded(tree->IndexOf(node));
        map.insert(node->Caption(), expanded);
        if (expanded != node->Expanded())
            map.insert(QStringLiteral("flag differs: ") + node->Caption(), node->Expanded());
    });
    return map;
}

// The captions of the rows on screen, top to bottom.
QStringList rowsShown(TNodeTreeView *tree)
{
    QStringList rows;
    tree->NodeModel()->ForEachNode([&](TWebTreeNode *node, int) {
        bool shown = !tree->NodeHidden(node);
        for (TWebTreeNode *up = node->ParentNode(); up && shown; up = up->ParentNode())
            shown = !tree->NodeHidden(up) && tree->isExpanded(tree->IndexOf(up));
        if (shown)
            rows.append(node->Caption());
    });
    return rows;
}

QStringList allNavigations()
{
    QStringList list;
    for (FakeBrowserControl *control : FakeBrowserControl::all())
        list += control->navigations + control->historyJumps;
    return list;
}

} // namespace

class TestMainWinFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TWebFrame::ControlFactory = FakeBrowserControl::factory();
        FakeBrowserControl::defaultSynchronous = true;
    }

    // 40 sites of 3 pages each ("Site 7", "Site 7 page 2" at
    // x://site7.example/p2); every fifth site expanded; the current node is
    // "Site 12 page 1", reached as a click would reach it.
    void init()
    {
        m_win = new TMainWin;
        m_win->resize(800, 400);
        m_win->NewBrowserInstance(false);
        for (int s = 0; s < 40; ++s) {
            auto *root = node(nullptr, QStringLiteral("Site %1").arg(s), QStringLiteral("x://site%1.example/").arg(s));
            for (int p = 0; p < 3; ++p)
                node(root, QStringLiteral("Site %1 page %2").arg(s).arg(p), root->URL() + QStringLiteral("p%1").arg(p));
            m_win->Nodes->SetExpanded(root, s % 5 == 0);
        }
        m_win->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_win));
        m_current = byCaption(QStringLiteral("Site 12 page 1"));
        m_win->TreeView1->SetCurrentNode(m_current);
        m_win->TreeView1Change(m_current);
        QCOMPARE(m_win->CurrentNode(), m_current);
        QCoreApplication::processEvents();
    }
    void cleanup()
    {
        delete m_win;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void keysShowAndHideTheLine()
    {
        m_win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_win));
        m_win->TreeView1->setFocus();
        QVERIFY(!m_win->edtTreeFilter->isVisible());
        QTest::keyClick(m_win->TreeView1, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(m_win->edtTreeFilter->isVisible());
        QTRY_VERIFY(m_win->edtTreeFilter->hasFocus());
        QTest::keyClicks(m_win->edtTreeFilter, QStringLiteral("SITE3"));
        QVERIFY(m_win->TreeFiltered());
        QTest::keyClick(m_win->edtTreeFilter, Qt::Key_Escape);
        QVERIFY(!m_win->edtTreeFilter->isVisible());
        QVERIFY(!m_win->TreeFiltered());
        QVERIFY(m_win->TreeView1->hasFocus());
        // Esc in the tree ends the filter as well.
        m_win->aFilterTree->trigger();
        QTest::keyClicks(m_win->edtTreeFilter, QStringLiteral("site3"));
        QTest::keyClick(m_win->edtTreeFilter, Qt::Key_Down);
        QVERIFY(m_win->TreeView1->hasFocus());
        QTest::keyClick(m_win->TreeView1, Qt::Key_Escape);
        QVERIFY(!m_win->edtTreeFilter->isVisible());
        QVERIFY(!m_win->TreeFiltered());
    }

    void rowsShownWhileFiltered_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("address of a child under a folded root")
            << "site7.example/p2" << QStringList{"Site 7", "Site 7 page 2"};
        QTest::newRow("caption, any case") << "SITE 39 PAGE" << QStringList{"Site 39", "Site 39 page 0",
                                                                            "Site 39 page 1", "Site 39 page 2"};
        QTest::newRow("root alone") << "site21.example/p" << QStringList{"Site 21", "Site 21 page 0",
                                                                         "Site 21 page 1", "Site 21 page 2"};
        QTest::newRow("the current node hidden") << "Site 3 page 0" << QStringList{"Site 3", "Site 3 page 0"};
        QTest::newRow("no match") << "nowhere" << QStringList{};
    }
    // Filtering and ending it: the rows shown while filtered, then the tree as
    // it was (expansion, selection, current node, scroll position), and all
    // the while no selection change, no node switch and no navigation.
    void rowsShownWhileFiltered()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        TNodeTreeView *tree = m_win->TreeView1;
        tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum() / 2);
        QVERIFY(tree->verticalScrollBar()->value() > 0);
        const int scroll = tree->verticalScrollBar()->value();
        const QMap<QString, bool> expandedBefore = expansion(tree);
        const QStringList rowsBefore = rowsShown(tree);
        const QStringList navigationsBefore = allNavigations();
        QSignalSpy currentChanges(tree, &TNodeTreeView::currentNodeChanged);
        QSignalSpy selectionChanges(tree->selectionModel(), &QItemSelectionModel::selectionChanged);

        m_win->aFilterTree->trigger();
        QTest::keyClicks(m_win->edtTreeFilter, text);
        QCoreApplication::processEvents();
        QCOMPARE(rowsShown(tree), rows);

        QTest::keyClick(m_win->edtTreeFilter, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCOMPARE(expansion(tree), expandedBefore);
        QCOMPARE(tree->verticalScrollBar()->value(), scroll);
        QCOMPARE(tree->CurrentNode(), m_current);
        QCOMPARE(tree->selectionModel()->selectedIndexes(), QModelIndexList{tree->IndexOf(m_current)});
        QCOMPARE(m_win->CurrentNode(), m_current);
        QCOMPARE(rowsShown(tree), rowsBefore);
        QCOMPARE(currentChanges.size(), 0);
        QCOMPARE(selectionChanges.size(), 0);
        QCOMPARE(allNavigations(), navigationsBefore);
    }

    // Nodes the program adds while the tree is filtered are filtered too; a
    // branch deleted meanwhile is forgotten. The window goes while filtered.
    void treeChangesUnderFilter()
    {
        m_win->aFilterTree->trigger();
        QTest::keyClicks(m_win->edtTreeFilter, QStringLiteral("page 1"));
        QCoreApplication::processEvents();
        m_win->DisplayPreRead(QStringLiteral("x://elsewhere.example/other"));
        m_win->DisplayPreRead(QStringLiteral("x://elsewhere.example/page 1"));
        TWebTreeNode *other = byCaption(QStringLiteral("/other"));
        TWebTreeNode *match = byCaption(QStringLiteral("/page 1"));
        QVERIFY(other && match);
        QTRY_VERIFY(m_win->TreeView1->NodeHidden(other));
        QVERIFY(!m_win->TreeView1->NodeHidden(match));
        QVERIFY(m_current->Expanded());
        // Site 5's pages 0 and 2 are hidden.
        m_win->Nodes->RemoveNode(byCaption(QStringLiteral("Site 5")));
        // "page ": the other pages come back.
        QTest::keyClick(m_win->edtTreeFilter, Qt::Key_Backspace);
        QCoreApplication::processEvents();
        QVERIFY(rowsShown(m_win->TreeView1).contains(QStringLiteral("Site 1 page 2")));
        QVERIFY(m_win->TreeView1->NodeHidden(other));
    }

    // The context menu opened on a row of the filtered tree acts on that row's
    // node; a double click opens it.
    void commandsOnFilteredRow()
    {
        TNodeTreeView *tree = m_win->TreeView1;
        m_win->aFilterTree->trigger();
        QTest::keyClicks(m_win->edtTreeFilter, QStringLiteral("site33.example/p1"));
        QCoreApplication::processEvents();
        TWebTreeNode *target = byCaption(QStringLiteral("Site 33 page 1"));
        const QRect row = tree->NodeRect(target);
        QVERIFY(row.isValid());
        // It is the second row shown, not where it sits in the whole tree.
        QCOMPARE(tree->NodeAt(QPoint(5, row.height() + row.height() / 2)), target);

        QContextMenuEvent request(QContextMenuEvent::Mouse, row.center(), tree->viewport()->mapToGlobal(row.center()));
        QCoreApplication::sendEvent(tree->viewport(), &request);
        QCOMPARE(m_win->ContextNode, target);
        m_win->TntPopupMenu1->close();

        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(m_win->CurrentNode(), target);
        QVERIFY(allNavigations().contains(target->URL()));
        // The node picked stays selected, and in view, when the filter ends.
        QTest::keyClick(m_win->edtTreeFilter, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCOMPARE(tree->CurrentNode(), target);
        QVERIFY(rowsShown(tree).contains(target->Caption()));
        const QRect shown = tree->NodeRect(target);
        QVERIFY(shown.isValid() && tree->viewport()->rect().contains(shown));
    }

private:
    TWebTreeNode *node(TWebTreeNode *parent, const QString &caption, const QString &address)
    {
        return m_win->Nodes->AddNode(parent, address, caption, {});
    }
    TWebTreeNode *byCaption(const QString &caption) const
    {
        TWebTreeNode *found = nullptr;
        m_win->Nodes->ForEachNode([&](TWebTreeNode *n, int) {
            if (n->Caption() == caption)
                found = n;
            return !found;
        });
        return found;
    }

    TMainWin *m_win = nullptr;
    TWebTreeNode *m_current = nullptr;
};

QTEST_MAIN(TestMainWinFilter)
#include "tst_mainwin_filter.moc"
