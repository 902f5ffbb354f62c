// The tree's context menu and the commands that edit the tree: delete,
// rename, move branch to root, delete children, mark as unread, drag and
// drop inside the tree, and pre-reading the links of the page's selection.
// Every command acts on ContextNode, the node of the last context-menu
// request, never on the selected node.

#include "shell/mainwin.h"

#include "shell/nodetreeview.h"
#include "tree/treeedit.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>

bool TMainWin::treeEditing() const { return static_cast<TNodeTreeView *>(TreeView1)->Editing(); }

void TMainWin::TreeView1ContextPopup(const QPoint &pos)
{
    // From the keyboard the view asks at the selected node, which then
    // becomes the context node.
    QTreeWidgetItem *item = TreeView1->itemAt(pos);
    ContextNode = item && item->type() == TWebTreeNode::NodeType ? static_cast<TWebTreeNode *>(item) : nullptr;
    // The selection and the page on screen stay; the node the menu belongs
    // to is framed while the menu is open.
    auto *view = static_cast<TNodeTreeView *>(TreeView1);
    view->MarkItem(ContextNode);
    connect(TntPopupMenu1, &QMenu::aboutToHide, view, &TNodeTreeView::UnmarkItem, Qt::UniqueConnection);
    TreeView1->setFocus(Qt::OtherFocusReason);

    // The states hold until the next request: after a request over empty
    // space the shortcut keys of these commands do nothing either.
    const bool onNode = ContextNode != nullptr;
    for (QAction *action : {aSetIcon, aRename, aDelete, aNewBranch, aMarkUnread, aNewBrowser, aCopyURL, aCopyHTML,
                            aDeleteChildren, aPreReadSelection, aExportChildren})
        action->setEnabled(onNode);

    // The menu opens also over empty space.
    TntPopupMenu1->popup(TreeView1->viewport()->mapToGlobal(pos));
}

void TMainWin::detachPage()
{
    TWebTreeNode *current = FCurrentNode;
    TWebFrame *frame = current->WebFrame();
    if (!frame) {
        SetCurrentNode(nullptr);
        return;
    }
    SetWebFrame(frame);
    current->SetWebFrame(nullptr);
    SetCurrentNode(nullptr);
    frame->RepeatDisplay();
}

void TMainWin::aDeleteExecute()
{
    if (!TreeView1->hasFocus() || treeEditing())
        return;
    if (!ContextNode)
        return;
    TWebTreeNode *doomed = ContextNode;
    if (DeleteDetachesPage(FCurrentNode, doomed))
        detachPage();
    ContextNode = nullptr;
    // The tree may select another node now; that change is handled as any
    // other.
    DeleteBranch(doomed);
}

void TMainWin::aRenameExecute()
{
    if (!TreeView1->hasFocus() || !ContextNode)
        return;
    TreeView1->scrollToItem(ContextNode);
    TreeView1->editItem(ContextNode);
}

void TMainWin::moveBranch(TWebTreeNode *node, QTreeWidgetItem *newParent)
{
    // Taking the branch out moves the view's current item away and putting it
    // back restores it; neither is a selection by the user.
    QTreeWidgetItem *selected = TreeView1->currentItem();
    m_quietSelection = true;
    MoveBranch(TreeView1, node, newParent);
    if (TreeView1->currentItem() != selected)
        TreeView1->setCurrentItem(selected);
    m_quietSelection = false;
}

void TMainWin::aNewBranchExecute()
{
    if (ContextNode)
        moveBranch(ContextNode, nullptr);
}

void TMainWin::aDeleteChildrenExecute()
{
    if (!TreeView1->hasFocus() || treeEditing())
        return;
    if (!ContextNode)
        return;
    TWebTreeNode *parent = ContextNode;
    if (PlanDeleteChildren(FCurrentNode, parent) == TChildrenDelete::ParentBecomesCurrent) {
        // The current node is about to go: the parent becomes current first,
        // with its own parked page when it has one, else with the page on
        // screen taken back to the parent's address.
        if (TWebFrame *own = parent->WebFrame()) {
            bringToFront(own);
            SetCurrentNode(parent);
            own->RepeatDisplay();
            selectNode(parent);
        } else {
            SwitchToNode(parent, true);
            parent->WebFrame()->Navigate(parent->URL, true);
        }
    }
    DeleteChildren(parent);
}

void TMainWin::aMarkUnreadExecute()
{
    if (ContextNode)
        ContextNode->SetUnread(true);
}

void TMainWin::aPreReadSelectionExecute()
{
    // Always the visible page, whichever node the menu was opened on.
    TWebFrame *frame = ActiveWebFrame();
    if (!frame)
        return;
    // The answer arrives in the engine's callback: the modal error box opens
    // after that has returned.
    QPointer<TMainWin> window(this);
    frame->PreReadSelection([window](const QString &error) {
        if (!window)
            return;
        QMetaObject::invokeMethod(
                window, [window, error] { ShowError(window, error); }, Qt::QueuedConnection);
    });
}

bool TMainWin::TreeView1DragOver(QObject *source, QTreeWidgetItem *target)
{
    QTreeWidgetItem *dragged = static_cast<TNodeTreeView *>(TreeView1)->DraggedItem();
    return dragged && DropAccepted(source, TreeView1, dragged, target);
}

void TMainWin::TreeView1DragDrop(QObject *source, QTreeWidgetItem *target)
{
    if (!TreeView1DragOver(source, target))
        return;
    auto *node = static_cast<TWebTreeNode *>(static_cast<TNodeTreeView *>(TreeView1)->DraggedItem());
    moveBranch(node, target);
    if (target)
        target->setExpanded(true);
}
