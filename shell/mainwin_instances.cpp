// Browser instances of a window: where each one lives (the window's own, on
// the current node, parked on another node) and which one goes with a node
// when the node becomes current.

#include "shell/mainwin.h"

#include "resources/builtin.h"
#include "tree/nodemodel.h"
#include "base/vldata.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include "shell/nodetreeview.h"

#include <stdexcept>

TWebFrame *TMainWin::createFrame(IWebDisplay *display)
{
    auto *frame = new TWebFrame(panWebHost);
    frame->SetWebDisplay(display);
    connectPageTools(frame);
    connect(frame, &TWebFrame::LinkInNewInstanceRequested, this, &TMainWin::OpenLinkInNewInstance);
    return frame;
}

void TMainWin::OpenLinkInNewInstance(TWebFrame *frame, const QString &address)
{
    // Only the page on screen has a menu to choose this from.
    if (frame != ActiveWebFrame() || frame->IsReleased())
        return;
    if (!FCurrentNode) {
        // The window's own page gets a node to stay parked on.
        SetCurrentNode(ParkWebFrame(frame));
        FWebFrame = nullptr;
    }
    TWebTreeNode *parent = FCurrentNode;
    TWebTreeNode *node = nullptr;
    for (int i = 0; i < parent->ChildCount() && !node; ++i) {
        TWebTreeNode *child = parent->ChildNode(i);
        if (child->URL() == address && !child->WebFrame())
            node = child;
    }
    if (!node)
        node = Nodes->AddNode(parent, address, address, TNodeModel::SiteIcon);
    TWebFrame *fresh = createFrame(node);
    parent->SetForwardDisplay(nullptr);
    FCurrentNode = node;
    node->AttachFrame(fresh, this);
    placeFrame(fresh);
    showFrameTexts(fresh);
    selectNode(node);
    setAddressText(address);
    // The node is chosen: the navigation is not recorded again.
    fresh->Navigate(address, true);
}

void TMainWin::placeFrame(TWebFrame *frame)
{
    if (m_webStack->indexOf(frame) < 0) {
        m_webStack->addWidget(frame);
        m_webStack->setCurrentWidget(frame);
    }
}

void TMainWin::bringToFront(TWebFrame *frame) { m_webStack->setCurrentWidget(frame); }

void TMainWin::selectNode(TWebTreeNode *node)
{
    for (TWebTreeNode *up = node->ParentNode(); up; up = up->ParentNode())
        Nodes->SetExpanded(up, true);
    TreeView1->SetCurrentNode(node);
    TreeView1->ScrollToNode(node);
}

TWebFrame *TMainWin::ActiveWebFrame() const
{
    return FCurrentNode ? FCurrentNode->WebFrame() : FWebFrame;
}

void TMainWin::SetWebFrame(TWebFrame *frame)
{
    if (FCurrentNode)
        FCurrentNode->SetForwardDisplay(nullptr);
    if (FWebFrame && FWebFrame != frame)
        FWebFrame->Release();
    FWebFrame = frame;
    frame->SetWebDisplay(this);
    placeFrame(frame);
}

void TMainWin::SetCurrentNode(TWebTreeNode *node)
{
    // Refuse before anything changes, so a refused call leaves the window
    // with a consistent current node.
    if (node && !node->WebFrame() && !FWebFrame)
        throw std::logic_error("Don't set CurrentNode without a WebFrame");
    if (FCurrentNode)
        FCurrentNode->SetForwardDisplay(nullptr);
    FCurrentNode = node;
    if (!node)
        return;
    m_shownChildren.Shown(node);
    if (!node->WebFrame()) {
        node->SetWebFrame(FWebFrame);
        FWebFrame = nullptr;
    }
    node->SetForwardDisplay(this);
}

TWebTreeNode *TMainWin::ParkWebFrame(TWebFrame *frame)
{
    // The root node with the instance's address, else a new one; either
    // shows the other-site icon.
    TWebTreeNode *node = Nodes->AddNode(nullptr, frame->Location(), frame->Title(),
                                        TNodeModel::FindExisting | TNodeModel::SiteIcon);
    Nodes->SetIconIndex(node, TWebTreeNode::OtherSiteImage);
    node->SetWebFrame(frame);
    return node;
}

QString TMainWin::StartPageAddress()
{
    const QString startPage = ProgramDir() + QStringLiteral("/start.html");
    if (QFileInfo(startPage).isFile())
        return QStringLiteral("file://") + startPage;
    return Builtin::AddressOf(QStringLiteral("intro"));
}

void TMainWin::NewBrowserInstance(bool loadStartPage)
{
    if (FWebFrame) {
        ParkWebFrame(FWebFrame);
        FWebFrame = nullptr;
    }
    SetCurrentNode(nullptr);
    TreeView1->SetCurrentNode(nullptr);
    SetWebFrame(createFrame(this));
    if (loadStartPage)
        FWebFrame->NavigateUntracked(StartPageAddress());
}

void TMainWin::CreateInitialInstance()
{
    // With address nodes the instance stays empty: the first node opens in
    // it when the window is shown.
    NewBrowserInstance(Nodes->RootCount() == 0);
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

namespace {
// First node in depth-first order (the node itself first) that holds an
// instance.
TWebTreeNode *firstWithFrame(TWebTreeNode *node)
{
    TWebTreeNode *found = nullptr;
    TNodeModel::ForEachInBranch(node, [&found](TWebTreeNode *n, int) {
        if (n->WebFrame())
            found = n;
        return !found;
    });
    return found;
}
} // namespace

void TMainWin::SwitchToNode(TWebTreeNode *node, bool reuseCurrent)
{
    TWebTreeNode *current = FCurrentNode;
    TWebFrame *shown = ActiveWebFrame();
    TWebFrame *frame = nullptr;
    if (FWebFrame) {
        frame = FWebFrame;
        FWebFrame = nullptr;
    } else if (!current || !current->WebFrame()) {
        frame = createFrame(node);
    } else {
        TWebTreeNode *donor = nullptr;
        for (TWebTreeNode *up = reuseCurrent ? current : node; up && !donor; up = up->ParentNode()) {
            if (up->WebFrame())
                donor = up;
        }
        if (!donor && node->ChildCount() > 0)
            donor = firstWithFrame(node);
        if (donor) {
            frame = donor->WebFrame();
            donor->SetWebFrame(nullptr);
            bringToFront(frame);
        } else {
            frame = current->WebFrame();
            current->SetWebFrame(nullptr);
        }
    }

    if (FCurrentNode)
        FCurrentNode->SetForwardDisplay(nullptr);
    FCurrentNode = node;
    m_shownChildren.Shown(node);
    node->AttachFrame(frame, this);
    placeFrame(frame);
    // Another instance came to the front: the window shows what it last
    // reported. Its page may stay as it is (a jump within its document
    // reports no new title), and the caption must not name a page that has
    // gone behind it. The address follows with the navigation.
    if (frame != shown)
        showFrameTexts(frame);
    selectNode(node);
}

void TMainWin::showFrameTexts(TWebFrame *frame)
{
    DisplayTitle(frame->Title());
    DisplayStatusText(frame->StatusText());
    DisplayProgress(frame->ProgressText());
    DisplayInfo(frame->InfoText());
}

void TMainWin::TreeView1Change(TWebTreeNode *node)
{
    if (!node || node == FCurrentNode)
        return;
    const QString address = node->URL();
    if (!node->WebFrame()) {
        SwitchToNode(node, CtrlDown());
        node->WebFrame()->Navigate(address, true);
        return;
    }
    if (FWebFrame) {
        ParkWebFrame(FWebFrame);
        FWebFrame = nullptr;
    }
    bringToFront(node->WebFrame());
    SetCurrentNode(node);
    node->WebFrame()->RepeatDisplay();
}

void TMainWin::TreeView1DblClick()
{
    TWebTreeNode *node = shownTree()->CurrentNode();
    if (!node)
        return;
    SwitchToNode(node, CtrlDown());
    node->WebFrame()->Navigate(node->URL(), true);
}

void TMainWin::TreeView1Edited(TWebTreeNode *node, const QString &text)
{
    Nodes->SetCustomCaption(node, text);
    // An emptied name gives the caption back to the page: its title when
    // the node holds the page's instance, else its address.
    if (text.isEmpty()) {
        TWebFrame *frame = node->WebFrame();
        Nodes->SetTitle(node, frame ? frame->Title() : QString());
    }
}
