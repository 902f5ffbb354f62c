// The tree filter of the main window, on the fake control: the line follows
// Ctrl+Shift+F and Esc, the filtered tree shows the matches with their
// ancestors and changes no node, ending it shows the tree as it was, and the
// tree's commands act on the row picked in the filtered tree.

#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "support/windowfixture.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// Every node's expansion in the view, by caption; the node's flag agrees.
QMap<QString, bool> expansion(TNodeTreeView *tree)
{
    QMap<QString, bool> map;
    tree->NodeModel()->ForEachNode([&](TWebTreeNode *node, int) {
        const bool expanded = tree->IsExpanded(node);
        map.insert(node->Caption(), expanded);
        if (expanded != node->Expanded())
            map.insert(QStringLiteral("flag differs: ") + node->Caption(), node->Expanded());
    });
    return map;
}

// The captions of the rows the window's tree shows, top to bottom.
QStringList rowsShown(TMainWin *win)
{
    TNodeTreeView *tree = Probe::ShownTree(win);
    if (!tree->isVisible())
        return {QStringLiteral("the tree shown is hidden")};
    QStringList rows;
    for (QModelIndex index = tree->model()->index(0, 0); index.isValid(); index = index.siblingAtRow(index.row() + 1))
        rows.append(tree->NodeOf(index)->Caption());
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
        TWindowFixture::UseFakeControl(TWindowFixture::Navigation::Synchronous);
    }

    // 40 sites of 3 pages each ("Site 7", "Site 7 page 2" at
    // x://site7.example/p2); every fifth site expanded; below "Site 2 page 0"
    // a chain "Step 1" to "Step 6" (x://chain.example/1 ..., the last one
    // x://chain.example/end); the current node is "Site 12 page 1", reached
    // as a click would reach it.
    void init()
    {
        m_win = m_fx.Open(QSize(800, 400));
        m_win->Keeper()->NewInstance(false);
        for (int s = 0; s < 40; ++s) {
            auto *root = node(nullptr, QStringLiteral("Site %1").arg(s), QStringLiteral("x://site%1.example/").arg(s));
            for (int p = 0; p < 3; ++p)
                node(root, QStringLiteral("Site %1 page %2").arg(s).arg(p), root->URL() + QStringLiteral("p%1").arg(p));
            m_win->Nodes()->SetExpanded(root, s % 5 == 0);
        }
        TWebTreeNode *up = byCaption(QStringLiteral("Site 2 page 0"));
        for (int step = 1; step <= 6; ++step)
            up = node(up, QStringLiteral("Step %1").arg(step),
                      QStringLiteral("x://chain.example/") + (step < 6 ? QString::number(step) : QStringLiteral("end")));
        new QAbstractItemModelTester(Probe::Child<TNodeTreeView>(m_win, u"TreeFilterView"_s)->model(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest, m_win);
        QVERIFY(m_fx.Show());
        m_current = byCaption(QStringLiteral("Site 12 page 1"));
        QVERIFY(Probe::SelectNode(m_win, m_current));
        QCOMPARE(m_win->CurrentNode(), m_current);
        QCoreApplication::processEvents();
    }
    void cleanup() { m_fx.Close(); }

    void keysShowAndHideTheLine()
    {
        QVERIFY(m_fx.ShowActive());
        Probe::Tree(m_win)->setFocus();
        QVERIFY(!Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s)->isVisible());
        QTest::keyClick(Probe::Tree(m_win), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s)->isVisible());
        QTRY_VERIFY(Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s)->hasFocus());
        QTest::keyClicks(Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s), QStringLiteral("SITE3"));
        QVERIFY(m_win->TreeFiltered());
        QTest::keyClick(Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s), Qt::Key_Escape);
        QVERIFY(!Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s)->isVisible());
        QVERIFY(!m_win->TreeFiltered());
        QVERIFY(Probe::Tree(m_win)->hasFocus());
        // Esc in the tree ends the filter as well.
        Probe::Action(m_win, u"aFilterTree"_s)->trigger();
        QTest::keyClicks(Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s), QStringLiteral("site3"));
        QTest::keyClick(Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s), Qt::Key_Down);
        QVERIFY(Probe::Child<TNodeTreeView>(m_win, u"TreeFilterView"_s)->hasFocus());
        QTest::keyClick(Probe::Child<TNodeTreeView>(m_win, u"TreeFilterView"_s), Qt::Key_Escape);
        QVERIFY(!Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s)->isVisible());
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
        QTest::newRow("the current node hidden, by a phrase") << "\"Site 3 page 0\"" << QStringList{"Site 3", "Site 3 page 0"};
        QTest::newRow("no match") << "nowhere" << QStringList{};
        QTest::newRow("match deep in a chain")
            << "chain.example/end"
            << QStringList{"Site 2", "Site 2 page 0", "Step 1", "Step 2", "Step 3", "Step 4", "Step 5", "Step 6"};
    }
    // Filtering and ending it: the rows shown while filtered, then the tree as
    // it was (expansion, selection, current node, scroll position), and all
    // the while no selection change, no node switch, no navigation and no
    // node expanded or collapsed.
    void rowsShownWhileFiltered()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        TNodeTreeView *tree = Probe::Tree(m_win);
        tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum() / 2);
        QVERIFY(tree->verticalScrollBar()->value() > 0);
        const int scroll = tree->verticalScrollBar()->value();
        const QMap<QString, bool> expandedBefore = expansion(tree);
        const QStringList rowsBefore = rowsShown(m_win);
        const QStringList navigationsBefore = allNavigations();
        QSignalSpy currentChanges(tree, &TNodeTreeView::currentNodeChanged);
        QSignalSpy selectionChanges(tree->selectionModel(), &QItemSelectionModel::selectionChanged);
        QSignalSpy nodeChanges(m_win->Nodes(), &QAbstractItemModel::dataChanged);

        Probe::Action(m_win, u"aFilterTree"_s)->trigger();
        QTest::keyClicks(Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s), text);
        QCoreApplication::processEvents();
        QCOMPARE(rowsShown(m_win), rows);
        QVERIFY(!tree->isVisible());

        QTest::keyClick(Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCOMPARE(expansion(tree), expandedBefore);
        QCOMPARE(tree->verticalScrollBar()->value(), scroll);
        QCOMPARE(tree->CurrentNode(), m_current);
        QCOMPARE(tree->selectionModel()->selectedIndexes(), QModelIndexList{tree->IndexOf(m_current)});
        QCOMPARE(m_win->CurrentNode(), m_current);
        QCOMPARE(rowsShown(m_win), rowsBefore);
        QCOMPARE(currentChanges.size(), 0);
        QCOMPARE(selectionChanges.size(), 0);
        QCOMPARE(allNavigations(), navigationsBefore);
        QCOMPARE(nodeChanges.size(), 0);
    }

    // Nodes the program adds while the tree is filtered are filtered too; a
    // branch deleted meanwhile leaves the filtered tree. The window goes
    // while filtered.
    void treeChangesUnderFilter()
    {
        Probe::Action(m_win, u"aFilterTree"_s)->trigger();
        QTest::keyClicks(Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s), QStringLiteral("page 1"));
        QCoreApplication::processEvents();
        Probe::Display(m_win)->DisplayPreRead(QStringLiteral("x://elsewhere.example/other"));
        Probe::Display(m_win)->DisplayPreRead(QStringLiteral("x://elsewhere.example/page 1"));
        TWebTreeNode *other = byCaption(QStringLiteral("/other"));
        TWebTreeNode *match = byCaption(QStringLiteral("/page 1"));
        QVERIFY(other && match);
        QStringList rows = rowsShown(m_win);
        QVERIFY(rows.contains(match->Caption()));
        QVERIFY(!rows.contains(other->Caption()));
        QVERIFY(rows.contains(QStringLiteral("Site 5 page 1")));
        // Site 5 with its shown page 1 and its hidden pages.
        m_win->Nodes()->RemoveNode(byCaption(QStringLiteral("Site 5")));
        rows = rowsShown(m_win);
        QVERIFY(!rows.contains(QStringLiteral("Site 5")));
        QVERIFY(!rows.contains(QStringLiteral("Site 5 page 1")));
        QVERIFY(rows.contains(QStringLiteral("Site 6 page 1")));
        // "page ": the other pages come back.
        QTest::keyClick(Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s), Qt::Key_Backspace);
        QCoreApplication::processEvents();
        rows = rowsShown(m_win);
        QVERIFY(rows.contains(QStringLiteral("Site 1 page 2")));
        QVERIFY(!rows.contains(other->Caption()));
        QVERIFY(!rows.contains(QStringLiteral("Site 5 page 2")));
    }

    // The context menu opened on a row of the filtered tree acts on that row's
    // node; a double click opens it.
    void commandsOnFilteredRow()
    {
        TNodeTreeView *tree = Probe::Child<TNodeTreeView>(m_win, u"TreeFilterView"_s);
        Probe::Action(m_win, u"aFilterTree"_s)->trigger();
        QTest::keyClicks(Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s), QStringLiteral("site33.example/p1"));
        QCoreApplication::processEvents();
        TWebTreeNode *target = byCaption(QStringLiteral("Site 33 page 1"));
        const QRect row = tree->NodeRect(target);
        QVERIFY(row.isValid());
        // It is the second row shown, not where it sits in the whole tree.
        QCOMPARE(tree->NodeAt(QPoint(5, row.height() + row.height() / 2)), target);

        QContextMenuEvent request(QContextMenuEvent::Mouse, row.center(), tree->viewport()->mapToGlobal(row.center()));
        QCoreApplication::sendEvent(tree->viewport(), &request);
        QCOMPARE(m_win->ContextNode(), target);
        Probe::ContextMenu(m_win)->close();

        // As the window system sends a double click: press, release, press,
        // double click, release.
        QTest::mouseDClick(m_win->windowHandle(), Qt::LeftButton, {}, tree->viewport()->mapTo(m_win, row.center()));
        QCOMPARE(m_win->CurrentNode(), target);
        QVERIFY(allNavigations().contains(target->URL()));
        // The node picked stays selected, and in view, when the filter ends.
        QTest::keyClick(Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s), Qt::Key_Escape);
        QCoreApplication::processEvents();
        TNodeTreeView *whole = Probe::Tree(m_win);
        QCOMPARE(whole->CurrentNode(), target);
        QVERIFY(rowsShown(m_win).contains(target->Caption()));
        const QRect shown = whole->NodeRect(target);
        QVERIFY(shown.isValid() && whole->viewport()->rect().contains(shown));
    }

    // A click on a row of the filtered tree opens its node after the
    // selection delay; the context menu's rename and the Delete key act on
    // the row the menu was opened on, and a node deleted leaves the
    // filtered tree.
    void pickRenameAndDeleteInFilteredTree()
    {
        QVERIFY(m_fx.ShowActive());
        TNodeTreeView *tree = Probe::Child<TNodeTreeView>(m_win, u"TreeFilterView"_s);
        Probe::Action(m_win, u"aFilterTree"_s)->trigger();
        QTest::keyClicks(Probe::Child<QLineEdit>(m_win, u"edtTreeFilter"_s), QStringLiteral("site34.example/p"));
        QCoreApplication::processEvents();
        QCOMPARE(rowsShown(m_win), (QStringList{"Site 34", "Site 34 page 0", "Site 34 page 1", "Site 34 page 2"}));
        TWebTreeNode *picked = byCaption(QStringLiteral("Site 34 page 2"));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->NodeRect(picked).center());
        QTRY_COMPARE(m_win->CurrentNode(), picked);
        QCOMPARE(tree->CurrentNode(), picked);
        QCOMPARE(Probe::Tree(m_win)->CurrentNode(), picked);
        QVERIFY(allNavigations().contains(picked->URL()));

        TWebTreeNode *renamed = byCaption(QStringLiteral("Site 34 page 0"));
        Q_EMIT tree->customContextMenuRequested(tree->NodeRect(renamed).center());
        QTRY_VERIFY(Probe::ContextMenu(m_win)->isVisible());
        QCOMPARE(m_win->ContextNode(), renamed);
        Probe::ContextMenu(m_win)->close();
        QTRY_VERIFY(tree->hasFocus());
        QTest::keyClick(tree, Qt::Key_F2);
        QLineEdit *editor = nullptr;
        QTRY_VERIFY((editor = tree->findChild<QLineEdit *>()) != nullptr);
        QCOMPARE(editor->text(), QStringLiteral("Site 34 page 0"));
        editor->setText(QStringLiteral("Renamed"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(renamed->CustomCaption(), QStringLiteral("Renamed"));

        TWebTreeNode *doomed = byCaption(QStringLiteral("Site 34 page 1"));
        Q_EMIT tree->customContextMenuRequested(tree->NodeRect(doomed).center());
        QTRY_VERIFY(Probe::ContextMenu(m_win)->isVisible());
        Probe::ContextMenu(m_win)->close();
        QVERIFY(m_fx.ShowActive());
        QTRY_VERIFY(tree->hasFocus());
        QTest::keyClick(tree, Qt::Key_Delete);
        QVERIFY(!byCaption(QStringLiteral("Site 34 page 1")));
        QCOMPARE(rowsShown(m_win), (QStringList{"Site 34", "Renamed", "Site 34 page 2"}));
        QCOMPARE(m_win->CurrentNode(), picked);
    }

private:
    TWebTreeNode *node(TWebTreeNode *parent, const QString &caption, const QString &address)
    {
        return m_fx.Add(parent, address, caption);
    }
    TWebTreeNode *byCaption(const QString &caption) const { return m_fx.Node(caption); }

    TWindowFixture m_fx;
    TMainWin *m_win = nullptr;
    TWebTreeNode *m_current = nullptr;
};

QTEST_MAIN(TestMainWinFilter)
#include "tst_mainwin_filter.moc"
