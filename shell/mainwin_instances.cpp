// Node switching: the window opens the nodes picked in the tree. Where each
// instance lives and which one goes with a node is the instance keeper's
// (shell/instancekeeper.*); these handlers call its transitions.

#include "shell/mainwin.h"

#include "shell/instancekeeper.h"
#include "shell/nodetreeview.h"
#include "shell/startpage.h"
#include "base/vldata.h"
#include "tree/nodemodel.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QPlainTextEdit>

TWebFrame *TMainWin::WebFrame() const { return m_keeper->OwnFrame(); }

TWebTreeNode *TMainWin::CurrentNode() const { return m_keeper->CurrentNode(); }

void TMainWin::selectNode(TWebTreeNode *node)
{
    for (TWebTreeNode *up = node->ParentNode(); up; up = up->ParentNode())
        m_nodes->SetExpanded(up, true);
    TreeView1->SetCurrentNode(node);
    TreeView1->ScrollToNode(node);
}

TWebFrame *TMainWin::ActiveWebFrame() const { return m_keeper->Visible(); }

QString TMainWin::StartPageAddress() { return ::StartPageAddress(); }

void TMainWin::CreateInitialInstance()
{
    // With address nodes the instance stays empty: the first node opens in
    // it when the window is shown.
    m_keeper->NewInstance(m_nodes->RootCount() == 0);
}

void TMainWin::aNewBrowserExecute()
{
    m_keeper->NewInstance(true);
    txtUrl->selectAll();
    txtUrl->setFocus();
}

void TMainWin::aRefreshExecute()
{
    if (TWebFrame *frame = ActiveWebFrame())
        frame->Refresh();
}

void TMainWin::SwitchToNode(TWebTreeNode *node, bool reuseCurrent) { m_keeper->OpenNode(node, reuseCurrent); }

// A folder has no page: selecting or opening it leaves the page on screen,
// the current node and the address bar as they are. (An instance parked
// before it had loaded anything leaves a node without an address that still
// holds it: that one is shown as any parked page.)
static bool HoldsNoPage(const TWebTreeNode *node)
{
    return node->IsFolder() && !node->WebFrame() && !TInstanceKeeper::HasSavedHistory(node);
}

void TMainWin::TreeView1Change(TWebTreeNode *node)
{
    if (!node || node == CurrentNode() || HoldsNoPage(node))
        return;
    const QString address = node->URL();
    if (!node->WebFrame() && !TInstanceKeeper::HasSavedHistory(node)) {
        SwitchToNode(node, CtrlDown());
        node->WebFrame()->Navigate(address, true);
        return;
    }
    m_keeper->Show(node);
}

void TMainWin::TreeView1DblClick()
{
    TWebTreeNode *node = shownTree()->CurrentNode();
    if (!node || HoldsNoPage(node))
        return;
    // A saved history opens the page as it was left, from the network, and
    // a node without an address only shows its instance.
    if ((!node->WebFrame() && TInstanceKeeper::HasSavedHistory(node)) || node->IsFolder()) {
        m_keeper->Show(node);
        return;
    }
    SwitchToNode(node, CtrlDown());
    node->WebFrame()->Navigate(node->URL(), true);
}

void TMainWin::TreeView1Edited(TWebTreeNode *node, const QString &text)
{
    m_nodes->SetCustomCaption(node, text);
    // An emptied name gives the caption back to the page: its title when
    // the node holds the page's instance, else its address.
    if (text.isEmpty()) {
        TWebFrame *frame = node->WebFrame();
        m_nodes->SetTitle(node, frame ? frame->Title() : QString());
    }
}
