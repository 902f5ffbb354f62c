// The tree's context menu and the commands that edit the tree: delete,
// rename, move branch to root, delete children, mark as unread, drag and
// drop inside the tree, and pre-reading the links of the page's selection.
// Every command acts on ContextNode, the node of the last context-menu
// request, never on the selected node.

#include "shell/mainwin.h"

#include "shell/instancekeeper.h"
#include "shell/nodetreeview.h"
#include "tree/treeedit.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

bool TMainWin::treeEditing() const { return shownTree()->Editing(); }

TWebTreeNode *TMainWin::ContextNode() const { return m_nodes->NodeById(m_contextNodeId); }

void TMainWin::TreeView1ContextPopup(const QPoint &pos)
{
    // From the keyboard the view asks at the selected node, which then
    // becomes the context node.
    TNodeTreeView *tree = shownTree();
    TWebTreeNode *node = tree->NodeAt(pos);
    m_contextNodeId = node ? node->Id() : 0;
    // The selection and the page on screen stay; the node the menu belongs
    // to is framed while the menu is open.
    tree->MarkNode(node);
    connect(TntPopupMenu1, &QMenu::aboutToHide, tree, &TNodeTreeView::UnmarkNode, Qt::UniqueConnection);
    tree->setFocus(Qt::OtherFocusReason);

    // The states hold until the next request: after a request over empty
    // space the shortcut keys of these commands do nothing either.
    const bool onNode = node != nullptr;
    for (QAction *action : {aSetIcon, aRename, aDelete, aNewBranch, aMarkUnread, aNewBrowser, aCopyURL, aCopyHTML,
                            aDeleteChildren, aPreReadSelection, aExportChildren})
        action->setEnabled(onNode);

    // The menu opens also over empty space.
    TntPopupMenu1->popup(tree->viewport()->mapToGlobal(pos));
}

void TMainWin::detachPage()
{
    if (TWebFrame *frame = m_keeper->Detach())
        frame->RepeatDisplay();
}

void TMainWin::aDeleteExecute()
{
    if (!shownTree()->hasFocus() || treeEditing())
        return;
    TWebTreeNode *doomed = ContextNode();
    if (!doomed)
        return;
    if (DeleteDetachesPage(CurrentNode(), doomed))
        detachPage();
    m_contextNodeId = 0;
    // The tree may select another node now; that change is handled as any
    // other.
    m_nodes->RemoveNode(doomed);
}

void TMainWin::aRenameExecute()
{
    TNodeTreeView *tree = shownTree();
    TWebTreeNode *node = ContextNode();
    if (!tree->hasFocus() || !node)
        return;
    tree->ScrollToNode(node);
    tree->EditNode(node);
}

void TMainWin::moveBranch(TWebTreeNode *node, TWebTreeNode *newParent)
{
    // The model moves the rows with their selection and expansion: the view's
    // current node stays, and nothing is a selection by the user.
    m_quietSelection = true;
    m_nodes->MoveNode(node, newParent);
    m_quietSelection = false;
}

void TMainWin::aNewBranchExecute()
{
    if (TWebTreeNode *node = ContextNode())
        moveBranch(node, nullptr);
}

void TMainWin::aDeleteChildrenExecute()
{
    if (!shownTree()->hasFocus() || treeEditing())
        return;
    TWebTreeNode *parent = ContextNode();
    if (!parent)
        return;
    if (PlanDeleteChildren(CurrentNode(), parent) == TChildrenDelete::ParentBecomesCurrent) {
        // The current node is about to go: the parent becomes current first,
        // with its own parked page when it has one, else with the page on
        // screen taken back to the parent's address.
        if (parent->WebFrame() || TInstanceKeeper::HasSavedHistory(parent)) {
            m_keeper->Show(parent);
            selectNode(parent);
        } else {
            SwitchToNode(parent, true);
            parent->WebFrame()->Navigate(parent->URL(), true);
        }
    }
    m_nodes->RemoveChildren(parent);
}

void TMainWin::aMarkUnreadExecute()
{
    if (TWebTreeNode *node = ContextNode())
        m_nodes->SetUnread(node, true);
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

bool TMainWin::TreeView1DragOver(QObject *source, TWebTreeNode *target)
{
    TNodeTreeView *tree = shownTree();
    TWebTreeNode *dragged = tree->DraggedNode();
    return dragged && DropAccepted(source, tree, dragged, target);
}

void TMainWin::TreeView1DragDrop(QObject *source, TWebTreeNode *target)
{
    if (!TreeView1DragOver(source, target))
        return;
    moveBranch(shownTree()->DraggedNode(), target);
    if (target)
        m_nodes->SetExpanded(target, true);
}
