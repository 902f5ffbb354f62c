// The browser instances of a window: where each one lives (the window's own,
// on the current node, parked on another node), which one goes with a node
// when the node becomes current, and which parked ones keep their page.

#include "shell/instancekeeper.h"

#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "tree/nodemodel.h"
#include "tree/webtreenode.h"
#include "web/instancekeep.h"
#include "web/webframe.h"

#include <QStackedLayout>

#include <algorithm>
#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int TInstanceKeeper::DefaultLiveBudget = 6;
int TInstanceKeeper::TrimIntervalMs = 100;

TInstanceKeeper::TInstanceKeeper(TMainWin *window, TNodeModel *nodes, QWidget *pageArea)
    : QObject(window)
    , m_window(window)
    , m_nodes(nodes)
    , m_pageArea(pageArea)
    , m_budget(std::max(DefaultLiveBudget, 1))
{
    setObjectName(QStringLiteral("InstanceKeeper"));
    m_stack = new QStackedLayout(pageArea);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setStackingMode(QStackedLayout::StackOne);
    connect(m_stack, &QStackedLayout::currentChanged, this, [this](int index) {
        if (auto *frame = qobject_cast<TWebFrame *>(m_stack->widget(index)))
            shown(frame);
    });
    m_trim.setSingleShot(true);
    m_trim.setInterval(TrimIntervalMs);
    connect(&m_trim, &QTimer::timeout, this, [this] {
        if (trimOne())
            m_trim.start();
    });
    // The pages' memory goes back to the system once they are deleted.
    m_memoryTrim.setSingleShot(true);
    m_memoryTrim.setInterval(1000);
    connect(&m_memoryTrim, &QTimer::timeout, this, [] {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

TInstanceKeeper::~TInstanceKeeper() = default;

TWebFrame *TInstanceKeeper::Visible() const { return m_current ? m_current->WebFrame() : m_own; }

QList<TWebFrame *> TInstanceKeeper::Recency() const
{
    QList<TWebFrame *> frames;
    for (const QPointer<TWebFrame> &frame : m_recency) {
        if (frame && !frame->IsReleased())
            frames.append(frame);
    }
    return frames;
}

bool TInstanceKeeper::HasSavedHistory(const TWebTreeNode *node) { return !node->SavedHistory().isEmpty(); }

void TInstanceKeeper::SetLiveBudget(int budget)
{
    m_budget = std::max(budget, 1);
    scheduleTrim();
}

void TInstanceKeeper::shown(TWebFrame *frame)
{
    auto it = std::find(m_recency.begin(), m_recency.end(), frame);
    if (it != m_recency.end())
        m_recency.erase(it);
    m_recency.insert(m_recency.begin(), QPointer<TWebFrame>(frame));
    scheduleTrim();
}

void TInstanceKeeper::scheduleTrim()
{
    if (!m_trim.isActive())
        m_trim.start();
}

bool TInstanceKeeper::trimOne()
{
    std::erase_if(m_recency, [](const QPointer<TWebFrame> &f) { return !f || f->IsReleased(); });
    const TWebFrame *visible = Visible();
    TWebFrame *oldest = nullptr;
    TWebTreeNode *oldestNode = nullptr;
    int candidates = 0;
    int rank = 0;
    for (const QPointer<TWebFrame> &frame : m_recency) {
        TInstanceFacts facts;
        facts.visible = frame == visible || !frame->isHidden();
        facts.activity = frame->Web1()->activity();
        facts.graceOver = frame->Resting();
        facts.recencyRank = facts.visible ? 0 : ++rank;
        if (DecideKeep(facts, m_budget) != TInstanceKeep::SavedHistory)
            continue;
        // Only a page parked on a node has somewhere to keep its history.
        auto *node = dynamic_cast<TWebTreeNode *>(frame->WebDisplay());
        if (!node || node->WebFrame() != frame || node == m_current || !frame->Web1()->hasDocument())
            continue;
        ++candidates;
        oldest = frame;
        oldestNode = node;
    }
    if (oldest)
        toSavedHistory(oldestNode, oldest);
    return candidates > 1;
}

void TInstanceKeeper::toSavedHistory(TWebTreeNode *node, TWebFrame *frame)
{
    m_nodes->SetSavedHistory(node, frame->Web1()->saveHistory());
    node->SetWebFrame(nullptr);
    frame->Release();
    m_memoryTrim.start();
}

TWebFrame *TInstanceKeeper::NewFrame(IWebDisplay *display)
{
    auto *frame = new TWebFrame(m_pageArea);
    frame->SetWebDisplay(display);
    m_window->connectPageTools(frame);
    connect(frame, &TWebFrame::LinkInNewInstanceRequested, m_window, &TMainWin::OpenLinkInNewInstance);
    // A page that rests or becomes idle may be beyond the budget.
    connect(frame, &TWebFrame::KeepMayChange, this, &TInstanceKeeper::scheduleTrim);
    m_recency.insert(m_recency.begin(), QPointer<TWebFrame>(frame));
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

bool TInstanceKeeper::OpenNode(TWebTreeNode *node, bool reuseCurrent)
{
    TWebTreeNode *current = m_current;
    TWebFrame *shown = Visible();
    TWebFrame *frame = nullptr;
    QByteArray saved;
    if (m_own) {
        frame = m_own;
        m_own = nullptr;
    } else if (!current || !current->WebFrame()) {
        frame = NewFrame(node);
    } else if (!reuseCurrent && !node->WebFrame() && HasSavedHistory(node)) {
        // The node's own instance, as it was left.
        frame = NewFrame(node);
        saved = node->SavedHistory();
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
    if (!saved.isEmpty())
        frame->RestoreHistory(saved, node->URL(), node->Title());
    // Another instance came to the front: the window shows what it last
    // reported. Its page may stay as it is (a jump within its document
    // reports no new title), and the caption must not name a page that has
    // gone behind it. The address follows with the navigation.
    if (frame != shown)
        m_window->showFrameTexts(frame);
    m_window->selectNode(node);
    return !saved.isEmpty();
}

void TInstanceKeeper::Show(TWebTreeNode *node)
{
    TWebFrame *frame = node->WebFrame();
    if (!frame) {
        showSaved(node);
        return;
    }
    if (m_own)
        Park(m_own);
    BringToFront(frame);
    SetCurrent(node);
    frame->RepeatDisplay();
}

void TInstanceKeeper::showSaved(TWebTreeNode *node)
{
    const QByteArray saved = node->SavedHistory();
    TWebFrame *frame = nullptr;
    if (m_own && !m_own->Web1()->hasDocument() && !m_own->Web1()->isLoading() && m_own->Location().isEmpty()) {
        // The window's instance has never had a page (a window that has just
        // opened its tree): it takes the history, and no node is made for it.
        frame = m_own;
        m_own = nullptr;
    } else {
        if (m_own)
            Park(m_own);
        frame = NewFrame(node);
    }
    // The node takes its instance back: its saved history goes with that.
    node->AttachFrame(frame, nullptr);
    Place(frame);
    BringToFront(frame);
    SetCurrent(node);
    frame->RestoreHistory(saved, node->URL(), node->Title());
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
    m_trim.stop();
}
