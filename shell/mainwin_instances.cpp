// Node switching: the window's handlers for browser instances. Where each
// instance lives and which one goes with a node is the instance keeper's
// (shell/instancekeeper.*); these handlers call its transitions.

#include "shell/mainwin.h"

#include "resources/builtin.h"
#include "shell/instancekeeper.h"
#include "tree/nodemodel.h"
#include "base/vldata.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include "shell/nodetreeview.h"

TWebFrame *TMainWin::WebFrame() const { return m_keeper->OwnFrame(); }

TWebTreeNode *TMainWin::CurrentNode() const { return m_keeper->CurrentNode(); }

void TMainWin::OpenLinkInNewInstance(TWebFrame *frame, const QString &address)
{
    // Only the page on screen has a menu to choose this from.
    if (frame != ActiveWebFrame() || frame->IsReleased())
        return;
    if (!CurrentNode()) {
        // The window's own page gets a node to stay parked on.
        SetCurrentNode(ParkWebFrame(frame));
    }
    TWebTreeNode *parent = CurrentNode();
    TWebTreeNode *node = nullptr;
    for (int i = 0; i < parent->ChildCount() && !node; ++i) {
        TWebTreeNode *child = parent->ChildNode(i);
        if (child->URL() == address && !child->WebFrame())
            node = child;
    }
    if (!node)
        node = m_nodes->AddNode(parent, address, address, TNodeModel::SiteIcon);
    TWebFrame *fresh = m_keeper->NewFrame(node);
    m_keeper->Adopt(node, fresh);
    showFrameTexts(fresh);
    selectNode(node);
    setAddressText(address);
    // The node is chosen: the navigation is not recorded again.
    fresh->Navigate(address, true);
}

void TMainWin::selectNode(TWebTreeNode *node)
{
    for (TWebTreeNode *up = node->ParentNode(); up; up = up->ParentNode())
        m_nodes->SetExpanded(up, true);
    TreeView1->SetCurrentNode(node);
    TreeView1->ScrollToNode(node);
}

TWebFrame *TMainWin::ActiveWebFrame() const { return m_keeper->Visible(); }

void TMainWin::SetWebFrame(TWebFrame *frame) { m_keeper->SetOwn(frame); }

void TMainWin::SetCurrentNode(TWebTreeNode *node) { m_keeper->SetCurrent(node); }

TWebTreeNode *TMainWin::ParkWebFrame(TWebFrame *frame) { return m_keeper->Park(frame); }

QString TMainWin::StartPageAddress()
{
    const QString startPage = ProgramDir() + QStringLiteral("/start.html");
    if (QFileInfo(startPage).isFile())
        return QStringLiteral("file://") + startPage;
    return Builtin::AddressOf(QStringLiteral("intro"));
}

void TMainWin::NewBrowserInstance(bool loadStartPage) { m_keeper->NewInstance(loadStartPage); }

void TMainWin::CreateInitialInstance()
{
    // With address nodes the instance stays empty: the first node opens in
    // it when the window is shown.
    NewBrowserInstance(m_nodes->RootCount() == 0);
}

void TMainWin::aNewBrowserExecute()
{
    NewBrowserInstance(true);
    txtUrl->selectAll();
    txtUrl->setFocus();
}

void TMainWin::aRefreshExecute()
{
    if (TWebFrame *frame = ActiveWebFrame())
        frame->Refresh();
}

void TMainWin::SwitchToNode(TWebTreeNode *node, bool reuseCurrent) { m_keeper->OpenNode(node, reuseCurrent); }

void TMainWin::showFrameTexts(TWebFrame *frame)
{
    DisplayTitle(frame->Title());
    DisplayStatusText(frame->StatusText());
    DisplayProgress(frame->ProgressText());
    DisplayInfo(frame->InfoText());
}

void TMainWin::TreeView1Change(TWebTreeNode *node)
{
    if (!node || node == CurrentNode())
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
    if (!node)
        return;
    // A saved history opens the page as it was left, from the network.
    if (!node->WebFrame() && TInstanceKeeper::HasSavedHistory(node)) {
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
