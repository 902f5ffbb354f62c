// The browser instances of a window: where each one lives (the window's own,
// on the current node, parked on another node) and which one goes with a
// node when the node becomes current.

#include "shell/instancekeeper.h"

#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "tree/nodemodel.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QStackedLayout>

#include <stdexcept>

TInstanceKeeper::TInstanceKeeper(TMainWin *window, TNodeModel *nodes, QWidget *pageArea)
    : QObject(window)
    , m_window(window)
    , m_nodes(nodes)
    , m_pageArea(pageArea)
{
    setObjectName(QStringLiteral("InstanceKeeper"));
    m_stack = new QStackedLayout(pageArea);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setStackingMode(QStackedLayout::StackOne);
}

TInstanceKeeper::~TInstanceKeeper() = default;

TWebFrame *TInstanceKeeper::Visible() const { return m_current ? m_current->WebFrame() : m_own; }

TWebFrame *TInstanceKeeper::NewFrame(IWebDisplay *display)
{
    auto *frame = new TWebFrame(m_pageArea);
    frame->SetWebDisplay(display);
    m_window->connectPageTools(frame);
    connect(frame, &TWebFrame::LinkInNewInstanceRequested, m_window, &TMainWin::OpenLinkInNewInstance);
    return frame;
}

void TInstanceKeeper::Place(TWebFrame *frame)
{
    if (m_stack->indexOf(frame) < 0) {
        m_stack->addWidget(frame);
        m_stack->setCurrentWidget(frame);
    }
}

void TInstanceKeeper::BringToFront(TWebFrame *frame) { m_stack->setCurrentWidget(frame); }

void TInstanceKeeper::SetOwn(TWebFrame *frame)
{
    if (m_current)
        m_current->SetForwardDisplay(nullptr);
    if (m_own && m_own != frame)
        m_own->Release();
    m_own = frame;
    frame->SetWebDisplay(m_window);
    Place(frame);
}

void TInstanceKeeper::SetCurrent(TWebTreeNode *node)
{
    // Refuse before anything changes, so a refused call leaves the window
    // with a consistent current node.
    if (node && !node->WebFrame() && !m_own)
        throw std::logic_error("Don't set CurrentNode without a WebFrame");
    if (m_current)
        m_current->SetForwardDisplay(nullptr);
    m_current = node;
    if (!node)
        return;
    m_window->m_shownChildren.Shown(node);
    if (!node->WebFrame()) {
        node->SetWebFrame(m_own);
        m_own = nullptr;
    }
    node->SetForwardDisplay(m_window);
}

TWebTreeNode *TInstanceKeeper::Park(TWebFrame *frame)
{
    // The root node with the instance's address, else a new one; either
    // shows the other-site icon.
    TWebTreeNode *node = m_nodes->AddNode(nullptr, frame->Location(), frame->Title(),
                                          TNodeModel::FindExisting | TNodeModel::SiteIcon);
    m_nodes->SetIconIndex(node, TWebTreeNode::OtherSiteImage);
    node->SetWebFrame(frame);
    if (frame == m_own)
        m_own = nullptr;
    return node;
}

void TInstanceKeeper::NewInstance(bool loadStartPage)
{
    if (m_own)
        Park(m_own);
    SetCurrent(nullptr);
    m_window->TreeView1->SetCurrentNode(nullptr);
    SetOwn(NewFrame(m_window));
    if (loadStartPage)
        m_own->NavigateUntracked(TMainWin::StartPageAddress());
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

void TInstanceKeeper::OpenNode(TWebTreeNode *node, bool reuseCurrent)
{
    TWebTreeNode *current = m_current;
    TWebFrame *shown = Visible();
    TWebFrame *frame = nullptr;
    if (m_own) {
        frame = m_own;
        m_own = nullptr;
    } else if (!current || !current->WebFrame()) {
        frame = NewFrame(node);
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
            BringToFront(frame);
        } else {
            frame = current->WebFrame();
            current->SetWebFrame(nullptr);
        }
    }

    if (m_current)
        m_current->SetForwardDisplay(nullptr);
    m_current = node;
    m_window->m_shownChildren.Shown(node);
    node->AttachFrame(frame, m_window);
    Place(frame);
    // Another instance came to the front: the window shows what it last
    // reported. Its page may stay as it is (a jump within its document
    // reports no new title), and the caption must not name a page that has
    // gone behind it. The address follows with the navigation.
    if (frame != shown)
        m_window->showFrameTexts(frame);
    m_window->selectNode(node);
}

void TInstanceKeeper::Show(TWebTreeNode *node)
{
    TWebFrame *frame = node->WebFrame();
    if (m_own)
        Park(m_own);
    BringToFront(frame);
    SetCurrent(node);
    frame->RepeatDisplay();
}

TWebFrame *TInstanceKeeper::Detach()
{
    TWebTreeNode *current = m_current;
    TWebFrame *frame = current ? current->WebFrame() : nullptr;
    if (!frame) {
        SetCurrent(nullptr);
        return nullptr;
    }
    SetOwn(frame);
    current->SetWebFrame(nullptr);
    SetCurrent(nullptr);
    return frame;
}

void TInstanceKeeper::Adopt(TWebTreeNode *node, TWebFrame *frame)
{
    if (m_current)
        m_current->SetForwardDisplay(nullptr);
    m_current = node;
    node->AttachFrame(frame, m_window);
    Place(frame);
}

void TInstanceKeeper::LetGoCurrent()
{
    if (m_current)
        m_current->AttachFrame(nullptr, nullptr);
    m_current = nullptr;
}

void TInstanceKeeper::ReleaseAll()
{
    const auto frames = m_window->findChildren<TWebFrame *>();
    for (TWebFrame *frame : frames) {
        if (!frame->IsReleased())
            frame->Release();
    }
    m_own = nullptr;
    m_current = nullptr;
}
