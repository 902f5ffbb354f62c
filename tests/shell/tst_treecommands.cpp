// The tree's context menu and editing commands, drag and drop and the
// pre-read of a selection, on the fake control. The commands act on the node
// of the last context-menu request, never on the selected node.

#include "base/vldata.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "shell/treecommands.h"
#include "support/windowfixture.h"
#include "support/windowprobe.h"
#include "shell/iconselwin.h"
#include "tree/noderecord.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace Qt::StringLiterals;

class TestTreeCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TWindowFixture::UseFakeControl(TWindowFixture::Navigation::Synchronous);
        SetModifierSource([] { return Qt::NoModifier; });
        TMainWin::ShowError = [this](QWidget *, const QString &text) { m_errors << text; };
    }
    void init()
    {
        m_errors.clear();
        m_win = m_fx.Open();
        QVERIFY(m_fx.ShowActive());
    }
    void cleanup() { m_fx.Close(); }

    // Over empty space the menu still opens, and the commands and their
    // shortcut keys stay off until the next request over a node.
    void contextOverEmptySpaceDisablesCommands()
    {
        buildTree();
        TreeView()->setFocus();
        QTRY_VERIFY(TreeView()->hasFocus());
        requestMenu(nullptr);
        QVERIFY(Probe::ContextMenu(m_win)->isVisible());
        QCOMPARE(m_win->ContextNode(), nullptr);
        const QList<QAction *> commands = {Probe::Action(m_win, u"aSetIcon"_s),         Probe::Action(m_win, u"aRename"_s),          Probe::Action(m_win, u"aDelete"_s),
                                           Probe::Action(m_win, u"aNewBranch"_s),       Probe::Action(m_win, u"aMarkUnread"_s),      Probe::Action(m_win, u"aNewBrowser"_s),
                                           Probe::Action(m_win, u"aCopyURL"_s),         Probe::Action(m_win, u"aCopyHTML"_s),        Probe::Action(m_win, u"aDeleteChildren"_s),
                                           Probe::Action(m_win, u"aPreReadSelection"_s), Probe::Action(m_win, u"aExportChildren"_s)};
        for (QAction *a : commands)
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        Probe::ContextMenu(m_win)->close();

        const int frames = m_win->findChildren<TWebFrame *>().size();
        FakeBrowserControl *web = WebOf(m_win->CurrentNode()->WebFrame());
        web->document = true;
        web->selection = {u"http://h/later"_s};
        TreeView()->setFocus();
        QTRY_VERIFY(TreeView()->hasFocus());
        for (auto key : {QKeyCombination(Qt::CTRL | Qt::Key_T), QKeyCombination(Qt::Key_F7),
                         QKeyCombination(Qt::Key_F2), QKeyCombination(Qt::Key_Delete)})
            QTest::keyClick(TreeView(), key.key(), key.keyboardModifiers());
        QCOMPARE(m_win->findChildren<TWebFrame *>().size(), frames);
        QCOMPARE(countNodes(), 5);
        QVERIFY(!TreeView()->findChild<QLineEdit *>());

        requestMenu(node("kid"));
        Probe::ContextMenu(m_win)->close();
        for (QAction *a : commands)
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
        QTest::keyClick(TreeView(), Qt::Key_F7);
        QCOMPARE(countNodes(), 6);
    }

    void renameEditsContextNode()
    {
        buildTree();
        TreeView()->setFocus();
        QTRY_VERIFY(TreeView()->hasFocus());
        // No context request yet: F2 does nothing.
        QTest::keyClick(TreeView(), Qt::Key_F2);
        QVERIFY(!TreeView()->findChild<QLineEdit *>());

        TWebTreeNode *a = node("sib");
        TWebTreeNode *b = node("kid");
        requestMenu(a);
        Probe::ContextMenu(m_win)->close();
        TreeView()->SetCurrentNode(b);
        QTest::keyClick(TreeView(), Qt::Key_F2);
        QLineEdit *editor = nullptr;
        QTRY_VERIFY((editor = TreeView()->findChild<QLineEdit *>()) != nullptr);
        QCOMPARE(editor->text(), u"sib"_s);
        editor->setText(u"renamed"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(a->Caption(), u"renamed"_s);
        QCOMPARE(a->CustomCaption(), u"renamed"_s);
        QCOMPARE(b->Caption(), u"kid"_s);
    }

    // The page of the only node stays on screen as the window's own
    // instance; its next navigation makes a new root node.
    void deleteOnlyNodeKeepsPage()
    {
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayNavigate(u"http://a"_s);
        TWebTreeNode *a = m_win->CurrentNode();
        QPointer<TWebFrame> frame = a->WebFrame();
        frame->SetTitle(u"Page A"_s);
        requestMenu(a);
        Probe::ContextMenu(m_win)->close();
        m_win->setWindowTitle(QString());
        Probe::Action(m_win, u"aDelete"_s)->trigger();

        QCOMPARE(Nodes()->RootCount(), 0);
        QCOMPARE(m_win->CurrentNode(), nullptr);
        QCOMPARE(m_win->ContextNode(), nullptr);
        QVERIFY(frame && !frame->IsReleased());
        QCOMPARE(m_win->WebFrame(), frame.data());
        QCOMPARE(m_win->Keeper()->HolderOf(frame), nullptr);
        QCOMPARE(stack()->currentWidget(), frame.data());
        QVERIFY(m_win->windowTitle().contains(u"Page A"_s)); // the display was repeated

        QVERIFY(WebOf(frame)->load(u"http://b"_s));
        QCOMPARE(Nodes()->RootCount(), 1);
        QCOMPARE(m_win->CurrentNode()->URL(), u"http://b"_s);
        QCOMPARE(m_win->CurrentNode()->WebFrame(), frame.data());
    }

    // No reference to a deleted node survives; the page on screen is kept and
    // reused when the tree selects the remaining node.
    void deleteAncestorOfCurrent()
    {
        buildTree();
        TWebTreeNode *root = node("root");
        QPointer<TWebFrame> frame = m_win->CurrentNode()->WebFrame();
        // A parked page inside the doomed branch goes with it.
        QPointer<TWebFrame> parked = parkOn(node("sib"));

        requestMenu(node("mid"));
        Probe::ContextMenu(m_win)->close();
        QTRY_VERIFY(TreeView()->hasFocus());
        QTest::keyClick(TreeView(), Qt::Key_Delete);

        QCOMPARE(countNodes(), 1);
        QCOMPARE(m_win->ContextNode(), nullptr);
        QCOMPARE(m_win->WebFrame(), frame.data());
        QCOMPARE(m_win->Keeper()->HolderOf(frame), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!parked);
        // The commands without a context node do nothing.
        for (QAction *a : {Probe::Action(m_win, u"aDelete"_s), Probe::Action(m_win, u"aRename"_s), Probe::Action(m_win, u"aNewBranch"_s), Probe::Action(m_win, u"aMarkUnread"_s),
                           Probe::Action(m_win, u"aDeleteChildren"_s)})
            a->trigger();
        // The selected node went with the branch: the page on screen stays as
        // the window's own, and selecting what remains reuses it.
        QVERIFY(!m_win->CurrentNode());
        TreeView()->SetCurrentNode(root);
        QTRY_VERIFY(m_win->CurrentNode() != nullptr);
        QCOMPARE(m_win->CurrentNode(), root);
        QCOMPARE(m_win->CurrentNode()->WebFrame(), frame.data());
        QCOMPARE(m_win->WebFrame(), nullptr);
    }

    void deleteChildrenWithCurrentBelow_data()
    {
        QTest::addColumn<bool>("parentHasPage");
        QTest::newRow("parent without a page") << false;
        QTest::newRow("parent with a parked page") << true;
    }
    void deleteChildrenWithCurrentBelow()
    {
        QFETCH(bool, parentHasPage);
        buildTree();
        TWebTreeNode *mid = node("mid");
        QPointer<TWebFrame> onScreen = m_win->CurrentNode()->WebFrame();
        QPointer<TWebFrame> own;
        if (parentHasPage)
            own = parkOn(mid);
        WebOf(onScreen)->document = true;
        WebOf(onScreen)->history = {u"http://h/m"_s};
        requestMenu(mid);
        Probe::ContextMenu(m_win)->close();
        // Before the selection delay makes the node current by itself.
        Probe::Action(m_win, u"aDeleteChildren"_s)->trigger();

        QCOMPARE(mid->ChildCount(), 0);
        QCOMPARE(m_win->CurrentNode(), mid);
        QCOMPARE(m_win->ContextNode(), mid);
        QCOMPARE(mid->URL(), u"http://h/m"_s);
        QCOMPARE(TreeView()->CurrentNode(), mid);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (parentHasPage) {
            QCOMPARE(mid->WebFrame(), own.data());
            QCOMPARE(stack()->currentWidget(), own.data());
            QVERIFY(!onScreen);
        } else {
            QCOMPARE(mid->WebFrame(), onScreen.data());
            QCOMPARE(WebOf(onScreen)->historyJumps, QStringList{u"http://h/m"_s});
        }
        QCOMPARE(m_win->Keeper()->HolderOf(mid->WebFrame()), mid);
        QVERIFY(mid->OnScreen());
        QTRY_VERIFY(!selectionPending());
        QCOMPARE(m_win->CurrentNode(), mid);
    }

    void deleteChildrenOfCurrent()
    {
        buildTree();
        TWebTreeNode *cur = m_win->CurrentNode();
        TWebFrame *frame = cur->WebFrame();
        requestMenu(cur);
        Probe::ContextMenu(m_win)->close();
        Probe::Action(m_win, u"aDeleteChildren"_s)->trigger();
        QCOMPARE(cur->ChildCount(), 0);
        QCOMPARE(m_win->CurrentNode(), cur);
        QCOMPARE(cur->WebFrame(), frame);
        QVERIFY(WebOf(frame)->historyJumps.isEmpty());
        QCOMPARE(countNodes(), 4);
    }

    // A drop makes the dragged node the last child of the target and expands
    // the target; on empty space it becomes the last root node. Nothing of
    // the moved nodes changes, and no selection change is handled.
    void dropMovesSelectedBranch_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("onto itself") << "mid" << "mid" << false;
        QTest::newRow("into its own branch") << "mid" << "kid" << false;
        QTest::newRow("onto another node") << "mid" << "other" << true;
        QTest::newRow("onto empty space") << "cur" << "" << true;
    }
    void dropMovesSelectedBranch()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(bool, accepted);
        buildTree();
        Nodes()->AddNode(nullptr, u"http://other"_s, u"other"_s, {});
        TWebTreeNode *moved = node(dragged);
        TWebTreeNode *onto = target.isEmpty() ? nullptr : node(target);
        TWebTreeNode *current = m_win->CurrentNode();
        TWebFrame *frame = current->WebFrame();
        TWebTreeNode *oldParent = moved->ParentNode();
        const int children = moved->ChildCount();
        TreeView()->SetCurrentNode(moved);
        QTRY_COMPARE(m_win->CurrentNode(), moved);
        QTRY_VERIFY(!selectionPending());
        current = moved;
        frame = current->WebFrame();
        const QStringList navigations = WebOf(frame)->navigations;

        // What the view asks its owner while a drag moves over it and when
        // the node is dropped.
        QCOMPARE(TreeView()->DragOver(TreeView(), onto), accepted);
        QVERIFY(!TreeView()->DragOver(Probe::AddressBar(m_win), onto)); // not from the tree
        TreeView()->DragDrop(TreeView(), onto);
        if (!accepted) {
            QCOMPARE(moved->ParentNode(), oldParent);
            return;
        }
        if (onto) {
            QCOMPARE(moved->ParentNode(), onto);
            QCOMPARE(onto->ChildNode(onto->ChildCount() - 1), moved);
            QVERIFY(onto->Expanded());
        } else {
            QCOMPARE(moved->ParentNode(), nullptr);
            QCOMPARE(Nodes()->Root(Nodes()->RootCount() - 1), moved);
        }
        QCOMPARE(moved->ChildCount(), children);
        QCOMPARE(m_win->CurrentNode(), current);
        QCOMPARE(current->WebFrame(), frame);
        QCOMPARE(TreeView()->CurrentNode(), moved);
        QVERIFY(!selectionPending());
        QCOMPARE(m_win->CurrentNode(), current);
        QCOMPARE(WebOf(frame)->navigations, navigations);
    }

    // A real right click on a node that is not selected: the menu belongs
    // to that node, framed while the menu is open; the selection, the
    // current node and the page on screen stay.
    void rightClickLeavesSelection()
    {
        buildTree();
        TWebTreeNode *cur = m_win->CurrentNode();
        TWebTreeNode *sib = node("sib");
        TWebFrame *frame = cur->WebFrame();
        QTRY_VERIFY(!selectionPending());
        // Through the window, as the window system delivers a click: the
        // press, then the context-menu request it raises.
        const QPoint pos = TreeView()->viewport()->mapTo(m_win, TreeView()->NodeRect(sib).center());
        QTest::mouseClick(m_win->windowHandle(), Qt::RightButton, {}, pos);
        QTRY_VERIFY(Probe::ContextMenu(m_win)->isVisible());
        QCOMPARE(m_win->ContextNode(), sib);
        QCOMPARE(view()->MarkedNode(), sib);
        QVERIFY(!selectionPending());
        QCOMPARE(TreeView()->CurrentNode(), cur);
        QCOMPARE(TreeView()->selectionModel()->selectedRows(), QModelIndexList{TreeView()->IndexOf(cur)});
        Probe::ContextMenu(m_win)->close();
        QTRY_COMPARE(view()->MarkedNode(), nullptr);
        QCOMPARE(m_win->CurrentNode(), cur);
        QCOMPARE(stack()->currentWidget(), frame);
        // A plain left click still selects.
        QTest::mouseClick(m_win->windowHandle(), Qt::LeftButton, {}, pos);
        QCOMPARE(TreeView()->CurrentNode(), sib);
        QTRY_COMPARE(m_win->CurrentNode(), sib);
    }

    // A real press and move on an unselected unread node drags that node:
    // it is not selected or opened. (The offscreen platform has no drag and
    // drop loop: the drop itself is tried under X by hand; the drop handler
    // is tested above.)
    void dragUnselectedNode()
    {
        buildTree();
        TWebTreeNode *cur = m_win->CurrentNode();
        TWebTreeNode *sib = node("sib");
        Nodes()->SetUnread(sib, true);
        QTRY_VERIFY(!selectionPending());
        const int frames = m_win->findChildren<TWebFrame *>().size();
        const QStringList navigations = WebOf(cur->WebFrame())->navigations;
        QWindow *window = m_win->windowHandle();
        const QPoint from = TreeView()->viewport()->mapTo(m_win, TreeView()->NodeRect(sib).center());
        QSignalSpy drags(view(), &TNodeTreeView::DragStarted);
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        QCOMPARE(TreeView()->CurrentNode(), cur);
        QTest::mouseMove(window, from + QPoint(0, 20));
        QCOMPARE(drags.count(), 1);
        QCOMPARE(drags.at(0).at(0).value<TWebTreeNode *>(), sib);
        QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(0, 20));
        QCOMPARE(TreeView()->CurrentNode(), cur);
        QCOMPARE(TreeView()->selectionModel()->selectedRows(), QModelIndexList{TreeView()->IndexOf(cur)});
        QVERIFY(!selectionPending());
        QCOMPARE(m_win->CurrentNode(), cur);
        QVERIFY(sib->Unread());
        QVERIFY(!sib->WebFrame());
        QCOMPARE(m_win->findChildren<TWebFrame *>().size(), frames);
        QCOMPARE(WebOf(cur->WebFrame())->navigations, navigations);
    }

    // A left click on a row selects its node at once and opens it after the
    // selection delay; a hand that moves a little between press and
    // release, less than the drag distance, still clicks.
    void clickOpensNodeAfterDelay_data()
    {
        const int near = QApplication::startDragDistance() - 1;
        QTest::addColumn<QPoint>("moved");
        QTest::newRow("in place") << QPoint(0, 0);
        QTest::newRow("sideways below the drag distance") << QPoint(near, 0);
        QTest::newRow("back and down below the drag distance") << QPoint(-near / 2, 2);
    }
    void clickOpensNodeAfterDelay()
    {
        QFETCH(QPoint, moved);
        buildTree();
        TWebTreeNode *cur = m_win->CurrentNode();
        TWebTreeNode *sib = node("sib");
        QVERIFY(!sib->WebFrame());
        QSignalSpy drags(view(), &TNodeTreeView::DragStarted);
        QWidget *viewport = TreeView()->viewport();
        const QPoint at = TreeView()->NodeRect(sib).center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        if (!moved.isNull())
            QTest::mouseMove(viewport, at + moved);
        QCOMPARE(TreeView()->CurrentNode(), cur); // a press alone selects nothing
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at + moved);
        QCOMPARE(drags.count(), 0);
        QCOMPARE(TreeView()->CurrentNode(), sib);
        QCOMPARE(TreeView()->selectionModel()->selectedRows(), QModelIndexList{TreeView()->IndexOf(sib)});
        // The window opens it only once the delay has passed.
        QVERIFY(selectionPending());
        QCOMPARE(m_win->CurrentNode(), cur);
        QTRY_COMPARE(m_win->CurrentNode(), sib);
        QVERIFY(!selectionPending());
        QVERIFY(sib->WebFrame());
        QCOMPARE(stack()->currentWidget(), sib->WebFrame());
    }

    void moveBranchToRoot()
    {
        buildTree();
        TWebTreeNode *mid = node("mid");
        TWebTreeNode *cur = m_win->CurrentNode();
        TWebFrame *frame = cur->WebFrame();
        requestMenu(mid);
        Probe::ContextMenu(m_win)->close();
        QVERIFY(!selectionPending());
        QCOMPARE(m_win->CurrentNode(), cur);
        Probe::Action(m_win, u"aNewBranch"_s)->trigger();
        QCOMPARE(Nodes()->RootCount(), 2);
        QCOMPARE(Nodes()->Root(1), mid);
        QCOMPARE(mid->ChildCount(), 2);
        QCOMPARE(cur->ParentNode(), mid);
        QVERIFY(mid->Expanded());
        QCOMPARE(cur->WebFrame(), frame);
        QCOMPARE(TreeView()->CurrentNode(), cur);
        // The last root node stays where it is.
        Probe::Action(m_win, u"aNewBranch"_s)->trigger();
        QCOMPARE(Nodes()->Root(1), mid);
        QCOMPARE(Nodes()->RootCount(), 2);
        QVERIFY(!selectionPending());
        QCOMPARE(m_win->CurrentNode(), cur);
    }

    void markUnread()
    {
        buildTree();
        TWebTreeNode *cur = m_win->CurrentNode();
        const int icon = cur->IconIndex();
        requestMenu(cur);
        Probe::ContextMenu(m_win)->close();
        Probe::AddressBar(m_win)->setFocus(); // needs no focus
        Probe::Action(m_win, u"aMarkUnread"_s)->trigger();
        QVERIFY(cur->Unread());
        QCOMPARE(cur->ImageIndex(), TWebTreeNode::UnreadImage);
        QCOMPARE(cur->IconIndex(), icon);
        WebOf(cur->WebFrame())->complete(u"http://h/m/c"_s);
        QVERIFY(!cur->Unread());
    }

    // F7: the links of the visible page's selection, through the window; a
    // selection that cannot be searched shows the error and adds nothing.
    void preReadSelection_data()
    {
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("added");
        QTest::newRow("in order") << QStringList{u"http://h/3"_s, u"http://h/1"_s, u"http://h/2"_s} << QString()
                                  << QStringList{u"http://h/3"_s, u"http://h/1"_s, u"http://h/2"_s};
        QTest::newRow("one node per address")
                << QStringList{u"http://h/1"_s, u"http://h/k"_s, u"http://h/1"_s, u"http://h/m"_s} << QString()
                << QStringList{u"http://h/1"_s};
        QTest::newRow("nothing selected") << QStringList() << QString() << QStringList();
        // A page cannot plant a script, its data or a local file in the tree.
        QTest::newRow("only links that load a document")
                << QStringList{u"javascript:alert(document.cookie)"_s, u"http://h/1"_s, u"data:text/html,x"_s,
                               u"file:///etc/passwd"_s, u"blob:http://h/5"_s, u"http://h/2"_s}
                << QString() << QStringList{u"http://h/1"_s, u"http://h/2"_s};
        QTest::newRow("not text") << QStringList{u"http://h/1"_s} << u"The selection is not text."_s
                                  << QStringList();
    }
    void preReadSelection()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, error);
        QFETCH(QStringList, added);
        buildTree();
        TWebTreeNode *cur = m_win->CurrentNode();
        FakeBrowserControl *web = WebOf(cur->WebFrame());
        web->document = true;
        web->selection = links;
        web->selectionError = error;
        // From the menu of another node: still the visible page.
        requestMenu(node("sib"));
        Probe::ContextMenu(m_win)->close();
        const QStringList navigations = web->navigations;
        Probe::Action(m_win, u"aPreReadSelection"_s)->trigger();

        QStringList childUrls;
        for (int i = 1; i < cur->ChildCount(); ++i) // child 0 is kid
            childUrls << cur->ChildNode(i)->URL();
        QCOMPARE(childUrls, added);
        for (int i = 1; i < cur->ChildCount(); ++i)
            QVERIFY(cur->ChildNode(i)->Unread());
        // The error box opens after the page's answer has been handled.
        QVERIFY(m_errors.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(m_errors, error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(web->navigations, navigations);
        QCOMPARE(m_win->CurrentNode(), cur);
    }

    // The page answers later; by then its instance may be gone.
    void preReadAnswerAfterInstanceWentAway()
    {
        buildTree();
        TWebTreeNode *cur = m_win->CurrentNode();
        FakeBrowserControl *web = WebOf(cur->WebFrame());
        web->document = true;
        web->deferSelection = true;
        web->selection = {u"http://h/late"_s};
        requestMenu(cur);
        Probe::ContextMenu(m_win)->close();
        Probe::Action(m_win, u"aPreReadSelection"_s)->trigger();
        QPointer<FakeBrowserControl> control = web;
        requestMenu(node("mid"));
        Probe::ContextMenu(m_win)->close();
        TreeView()->setFocus();
        Probe::Action(m_win, u"aDelete"_s)->trigger(); // the window now holds the page
        QCOMPARE(m_win->WebFrame()->Web1(), web);
        web->answerSelection();
        // The window's own page reports to the window: a new root node.
        QCOMPARE(Nodes()->RootCount(), 2);
        QCOMPARE(Nodes()->Root(1)->Caption(), u"/late"_s);
    }

    // The node a menu was opened on can go before its command runs (a
    // parked page's navigation that ends without a page takes its node
    // back). The command then does nothing: it must not act on the node
    // that moved into the gone node's row, nor on freed memory.
    void commandAfterContextNodeWentDoesNothing_data()
    {
        QTest::addColumn<QString>("action");
        for (const char *action : {"aDelete", "aRename", "aNewBranch", "aDeleteChildren", "aMarkUnread",
                                   "aCopyURL", "aCopyHTML", "aExportChildren", "aSetIcon", "aImportList",
                                   "aImportBookmarks"})
            QTest::newRow(action) << QString::fromLatin1(action);
    }
    void commandAfterContextNodeWentDoesNothing()
    {
        QFETCH(QString, action);
        buildTree();
        int dialogs = 0;
        TMainWin::DialogOpener oldOpener =
                std::exchange(TMainWin::OpenDialog, [&](QDialog *dialog) {
                    ++dialogs;
                    dialog->done(QDialog::Accepted);
                });
        TMainWin::FileChooser oldChooser =
                std::exchange(TMainWin::ChooseImportFile, [&](QWidget *, const auto &chosen) {
                    ++dialogs;
                    chosen(QString());
                });
        auto oldBookmarksChooser = std::exchange(TTreeCommands::ChooseBookmarksFile,
                                                 [&](QWidget *, const auto &chosen) {
                                                     ++dialogs;
                                                     chosen(QString());
                                                 });
        // sib is mid's first child: once it is gone, cur takes its row.
        TWebTreeNode *sib = node("sib");
        requestMenu(sib);
        Probe::ContextMenu(m_win)->close();
        TreeView()->setFocus();
        QTRY_VERIFY(TreeView()->hasFocus());
        QGuiApplication::clipboard()->setText(u"before"_s);
        Nodes()->RemoveNode(sib);
        QCOMPARE(m_win->ContextNode(), nullptr);
        const QList<TNodeRecord> before = snapshot();

        Probe::Trigger(m_win, action);
        QCoreApplication::processEvents();
        TMainWin::OpenDialog = oldOpener;
        TMainWin::ChooseImportFile = oldChooser;
        TTreeCommands::ChooseBookmarksFile = oldBookmarksChooser;

        QCOMPARE(snapshot(), before);
        QCOMPARE(m_win->CurrentNode()->Caption(), u"cur"_s);
        QVERIFY(!TreeView()->findChild<QLineEdit *>());
        QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_s);
        QCOMPARE(dialogs, 0);
        QCOMPARE(m_errors, QStringList());
    }

    // The same while the command's dialog is open: what the dialog answers is
    // not written through to another node.
    void contextNodeGoneDuringDialog_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("export") << u"aExportChildren"_s;
        QTest::newRow("icon") << u"aSetIcon"_s;
        QTest::newRow("import") << u"aImportList"_s;
        QTest::newRow("import bookmarks") << u"aImportBookmarks"_s;
    }
    void contextNodeGoneDuringDialog()
    {
        QFETCH(QString, action);
        buildTree();
        QTemporaryDir dir;
        const QString exported = dir.filePath(u"out.txt"_s);
        const QString list = dir.filePath(u"in.txt"_s);
        QFile in(list);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write("http://127.0.0.1/a\n\thttp://127.0.0.1/b\n");
        in.close();
        const QString bookmarks = dir.filePath(u"in.html"_s);
        QFile bookmarksFile(bookmarks);
        QVERIFY(bookmarksFile.open(QIODevice::WriteOnly));
        bookmarksFile.write("<!DOCTYPE NETSCAPE-Bookmark-file-1><DL><DT><A HREF=\"http://127.0.0.1/a\">a</A></DL>");
        bookmarksFile.close();
        TWebTreeNode *sib = node("sib");
        requestMenu(sib);
        Probe::ContextMenu(m_win)->close();
        auto removeSib = [&] {
            if (TWebTreeNode *gone = node("sib"))
                Nodes()->RemoveNode(gone);
        };
        TMainWin::DialogOpener oldOpener =
                std::exchange(TMainWin::OpenDialog, [&](QDialog *dialog) {
                    removeSib();
                    if (auto *save = qobject_cast<QFileDialog *>(dialog))
                        save->selectFile(exported);
                    else if (auto *chooser = qobject_cast<TIconSelWin *>(dialog))
                        chooser->SelectImage(12);
                    dialog->done(QDialog::Accepted);
                });
        TMainWin::FileChooser oldChooser =
                std::exchange(TMainWin::ChooseImportFile, [&](QWidget *, const auto &chosen) {
                    removeSib();
                    chosen(list);
                });
        auto oldBookmarksChooser = std::exchange(TTreeCommands::ChooseBookmarksFile,
                                                 [&](QWidget *, const auto &chosen) {
                                                     removeSib();
                                                     chosen(bookmarks);
                                                 });
        Probe::Trigger(m_win, action);
        QCoreApplication::processEvents();
        TMainWin::OpenDialog = oldOpener;
        TMainWin::ChooseImportFile = oldChooser;
        TTreeCommands::ChooseBookmarksFile = oldBookmarksChooser;

        // Only sib went: nothing was added, no icon set, no file written.
        QVERIFY(!node("sib"));
        QCOMPARE(countNodes(), 4);
        for (const TNodeRecord &record : snapshot())
            QVERIFY2(record.iconIndex != 12, qPrintable(record.url));
        QVERIFY(!QFile::exists(exported));
        QCOMPARE(m_errors, QStringList());
    }

private:
    // A parked instance on the node, as a page left there.
    TWebFrame *parkOn(TWebTreeNode *node)
    {
        TWebFrame *frame = m_win->Keeper()->NewFrame();
        frame->NavigateUntracked(node->URL());
        stack()->addWidget(frame);
        m_win->Keeper()->Hand(frame, node, false);
        return frame;
    }
    bool selectionPending() const { return Probe::SelectionPending(m_win); }
    TNodeTreeView *TreeView() const { return Probe::Tree(m_win); }
    TNodeTreeView *view() const { return Probe::Tree(m_win); }
    TNodeModel *Nodes() const { return m_fx.Nodes(); }
    QStackedLayout *stack() const { return m_fx.Stack(); }

    // The context menu as a right click asks for it, left open.
    void requestMenu(TWebTreeNode *at) { QVERIFY(Probe::OpenContextMenu(m_win, at, true)); }

    // The tree as the store would see it: what a command that should do
    // nothing must leave as it was.
    QList<TNodeRecord> snapshot() const { return Nodes()->Records(); }

    // root > mid > cur > kid, mid > sib; cur current with an instance.
    void buildTree()
    {
        QVERIFY(m_fx.BuildPageTree());
        // Let the selection change of the last navigation pass.
        QTRY_VERIFY(!selectionPending());
    }
    TWebTreeNode *node(const QString &caption) const { return m_fx.Node(caption); }
    int countNodes() const { return m_fx.NodeCount(); }

    TWindowFixture m_fx;
    TMainWin *m_win = nullptr;
    QStringList m_errors;
};

QTEST_MAIN(TestTreeCommands)
#include "tst_treecommands.moc"
