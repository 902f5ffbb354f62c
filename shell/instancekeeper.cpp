// The browser instances of a window: where each one lives (the window's own,
// on the current node, parked on another node), which one goes with a node
// when the node becomes current, and which parked ones keep their page.

#include "shell/instancekeeper.h"

#include "shell/startpage.h"
#include "tree/nodemodel.h"
#include "tree/webtreenode.h"
#include "web/instancekeep.h"
#include "web/webframe.h"

#include <QStackedLayout>

#include <algorithm>
#include <stdexcept>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int TInstanceKeeper::DefaultLiveBudget = 6;
int TInstanceKeeper::TrimIntervalMs = 100;

TInstanceKeeper::TInstanceKeeper(TNodeModel *nodes, QWidget *pageArea, DisplayMaker displayOf, QObject *parent)
    : QObject(parent)
    , m_nodes(nodes)
    , m_pageArea(pageArea)
    , m_displayOf(std::move(displayOf))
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

TWebTreeNode *TInstanceKeeper::CurrentNode() const { return m_currentId ? m_nodes->NodeById(m_currentId) : nullptr; }

TWebFrame *TInstanceKeeper::Visible() const
{
    const TWebTreeNode *current = CurrentNode();
    return current ? current->WebFrame() : m_own;
}

TWebTreeNode *TInstanceKeeper::HolderOf(const TWebFrame *frame) const
{
    if (!frame)
        return nullptr;
    TWebTreeNode *node = m_nodes->NodeById(m_holders.value(frame));
    return node && node->WebFrame() == frame ? node : nullptr;
}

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
    const TWebTreeNode *current = CurrentNode();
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
        TWebTreeNode *node = HolderOf(frame);
        if (!node || node == current || !frame->Web1()->hasDocument())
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
    hold(node, nullptr, false);
    frame->Release();
    m_memoryTrim.start();
}

void TInstanceKeeper::hold(TWebTreeNode *node, TWebFrame *frame, bool replay)
{
    TWebFrame *before = node->WebFrame();
    // Texts that wait for their interval belong to where the page was shown
    // until now, not to where it goes.
    if (before && before != frame)
        before->FlushReports();
    if (frame && HolderOf(frame) != node)
        frame->FlushReports();
    m_nodes->SetWebFrame(node, frame);
    if (before && before != frame)
        m_holders.remove(before);
    if (frame)
        m_holders.insert(frame, node->Id());
    MarkPage(node);
    if (frame && replay)
        frame->RepeatDisplay();
}

void TInstanceKeeper::setCurrent(TWebTreeNode *node)
{
    TWebTreeNode *before = CurrentNode();
    m_currentId = node ? node->Id() : 0;
    if (before && before != node)
        MarkPage(before);
    if (node)
        MarkPage(node);
}

void TInstanceKeeper::MarkPage(TWebTreeNode *node)
{
    const TWebFrame *frame = node->WebFrame();
    const bool onScreen = frame && node == CurrentNode();
    // Something to say beats loading beats on screen beats parked.
    int overlay = -1;
    if (frame) {
        if (!frame->InfoText().isEmpty())
            overlay = 2;
        else if (!frame->ProgressText().isEmpty())
            overlay = 3;
        else
            overlay = onScreen ? 1 : 0;
    }
    m_nodes->SetPageMarks(node, onScreen, overlay);
}

TWebFrame *TInstanceKeeper::NewFrame()
{
    auto *frame = new TWebFrame(m_pageArea);
    frame->SetWebDisplay(m_displayOf(frame));
    // A page that rests or becomes idle may be beyond the budget.
    connect(frame, &TWebFrame::KeepMayChange, this, &TInstanceKeeper::scheduleTrim);
    connect(frame, &QObject::destroyed, this, [this, frame] { m_holders.remove(frame); });
    m_recency.insert(m_recency.begin(), QPointer<TWebFrame>(frame));
    Q_EMIT frameMade(frame);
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
    if (m_own && m_own != frame)
        m_own->Release();
    m_own = frame;
    Place(frame);
}

void TInstanceKeeper::SetCurrent(TWebTreeNode *node)
{
    // Refuse before anything changes, so a refused call leaves the window
    // with a consistent current node.
    if (node && !node->WebFrame() && !m_own)
        throw std::logic_error("Don't set CurrentNode without a WebFrame");
    setCurrent(node);
    if (!node)
        return;
    Q_EMIT currentShown(node);
    if (!node->WebFrame()) {
        TWebFrame *own = std::exchange(m_own, nullptr);
        hold(node, own, true);
    }
}

TWebTreeNode *TInstanceKeeper::Park(TWebFrame *frame)
{
    // The root node with the instance's address, else a new one; either
    // shows the other-site icon.
    TWebTreeNode *node = m_nodes->AddNode(nullptr, frame->Location(), frame->Title(),
                                          TNodeModel::FindExisting | TNodeModel::SiteIcon);
    m_nodes->SetIconIndex(node, TWebTreeNode::OtherSiteImage);
    if (frame == m_own)
        m_own = nullptr;
    hold(node, frame, true);
    return node;
}

void TInstanceKeeper::NewInstance(bool loadStartPage)
{
    if (m_own)
        Park(m_own);
    SetCurrent(nullptr);
    Q_EMIT currentCleared();
    SetOwn(NewFrame());
    if (loadStartPage)
        m_own->NavigateUntracked(StartPageAddress());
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
    TWebTreeNode *current = CurrentNode();
    TWebFrame *shown = Visible();
    TWebFrame *frame = nullptr;
    QByteArray saved;
    if (m_own) {
        frame = m_own;
        m_own = nullptr;
    } else if (!current || !current->WebFrame()) {
        frame = NewFrame();
    } else if (!reuseCurrent && !node->WebFrame() && HasSavedHistory(node)) {
        // The node's own instance, as it was left.
        frame = NewFrame();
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
            hold(donor, nullptr, false);
            BringToFront(frame);
        } else {
            frame = current->WebFrame();
            hold(current, nullptr, false);
        }
    }

    setCurrent(node);
    Q_EMIT currentShown(node);
    hold(node, frame, false);
    Place(frame);
    if (!saved.isEmpty())
        frame->RestoreHistory(saved, node->URL(), node->Title());
    // Another instance came to the front: the window shows what it last
    // reported. Its page may stay as it is (a jump within its document
    // reports no new title), and the caption must not name a page that has
    // gone behind it. The address follows with the navigation.
    if (frame != shown)
        Q_EMIT frameBroughtUp(frame);
    Q_EMIT nodeOpened(node);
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
        frame = std::exchange(m_own, nullptr);
    } else {
        if (m_own)
            Park(m_own);
        frame = NewFrame();
    }
    // The node takes its instance back: its saved history goes with that.
    hold(node, frame, false);
    Place(frame);
    BringToFront(frame);
    SetCurrent(node);
    frame->RestoreHistory(saved, node->URL(), node->Title());
    frame->RepeatDisplay();
}

TWebFrame *TInstanceKeeper::Detach()
{
    TWebTreeNode *current = CurrentNode();
    TWebFrame *frame = current ? current->WebFrame() : nullptr;
    if (!frame) {
        SetCurrent(nullptr);
        return nullptr;
    }
    SetOwn(frame);
    hold(current, nullptr, false);
    SetCurrent(nullptr);
    return frame;
}

void TInstanceKeeper::Adopt(TWebTreeNode *node, TWebFrame *frame)
{
    setCurrent(node);
    hold(node, frame, false);
    Place(frame);
}

void TInstanceKeeper::LetGoCurrent()
{
    if (TWebTreeNode *current = CurrentNode())
        hold(current, nullptr, false);
    setCurrent(nullptr);
}

void TInstanceKeeper::Hand(TWebFrame *frame, TWebTreeNode *to, bool replay)
{
    if (TWebTreeNode *from = HolderOf(frame))
        hold(from, nullptr, false);
    hold(to, frame, replay);
}

void TInstanceKeeper::LetGo(TWebTreeNode *node)
{
    if (TWebFrame *frame = node->WebFrame()) {
        hold(node, nullptr, false);
        frame->Release();
    }
}

void TInstanceKeeper::ReleaseAll()
{
    const auto frames = m_pageArea->findChildren<TWebFrame *>();
    for (TWebFrame *frame : frames) {
        if (!frame->IsReleased())
            frame->Release();
    }
    m_own = nullptr;
    m_currentId = 0;
    m_holders.clear();
    m_trim.stop();
}
