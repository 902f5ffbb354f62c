// Browser instances of a window: where each one lives (the window's own, on
// the current node, parked on another node) and which one goes with a node
// when the node becomes current.

#include "shell/mainwin.h"

#include "resources/builtin.h"
#include "tree/vldata.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QTreeWidget>

#include <stdexcept>

TWebFrame *TMainWin::createFrame(IWebDisplay *display)
{
    auto *frame = new TWebFrame(panWebHost);
    frame->SetWebDisplay(display);
    connectPageTools(frame);
    return frame;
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
    for (QTreeWidgetItem *up = node->parent(); up; up = up->parent())
        up->setExpanded(true);
    TreeView1->setCurrentItem(node);
    TreeView1->scrollToItem(node);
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
    TWebTreeNode *node = findRoot(frame->Location());
    if (!node) {
        node = new TWebTreeNode(TreeView1);
        node->SetCaption(frame->Title());
        node->URL = frame->Location();
    }
    node->SetIconIndex(7);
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
    TreeView1->setCurrentItem(nullptr);
    TreeView1->clearSelection();
    SetWebFrame(createFrame(this));
    if (loadStartPage)
        FWebFrame->NavigateUntracked(StartPageAddress());
}

void TMainWin::CreateInitialInstance()
{
    // With address nodes the instance stays empty: the first node opens in
    // it when the window is shown.
    NewBrowserInstance(TreeView1->topLevelItemCount() == 0);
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
    if (node->WebFrame())
        return node;
    for (int i = 0; i < node->childCount(); ++i) {
        if (TWebTreeNode *found = firstWithFrame(node->ChildNode(i)))
            return found;
    }
    return nullptr;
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
        if (!donor && node->childCount() > 0)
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

void TMainWin::TreeView1Change(QTreeWidgetItem *item)
{
    auto *node = static_cast<TWebTreeNode *>(item);
    if (!node || node == FCurrentNode)
        return;
    const QString address = node->URL;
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
    auto *node = static_cast<TWebTreeNode *>(TreeView1->currentItem());
    if (!node)
        return;
    SwitchToNode(node, CtrlDown());
    node->WebFrame()->Navigate(node->URL, true);
}

void TMainWin::TreeView1Edited(TWebTreeNode *node, QString &text)
{
    node->SetCustomCaption(text);
    // An emptied name gives the caption back to the page: its title when
    // the node holds the page's instance, else its address.
    if (text.isEmpty()) {
        if (TWebFrame *frame = node->WebFrame())
            text = frame->Title();
        if (text.isEmpty())
            text = node->URL;
    }
}
