#include "tree/webtreenode.h"

#include "tree/nodemodel.h"
#include "web/webframe.h"

TWebTreeNode::TWebTreeNode(TNodeModel *model, quint64 id)
    : m_model(model)
    , m_id(id)
{
}

TWebTreeNode::~TWebTreeNode()
{
    // The node owns its instance. Release() stops its reports at once and
    // defers the deletion: the instance may be inside one of its own events.
    try {
        if (m_webFrame)
            m_webFrame->Release();
    } catch (...) {
    }
}

QString TWebTreeNode::KeepingText() const
{
    if (m_webFrame) {
        if (m_forwardDisplay)
            return QStringLiteral("On screen");
        if (m_webFrame->Web1()->lifecycle() == TBrowserControl::Lifecycle::Frozen)
            return QStringLiteral("Parked, frozen");
        return QStringLiteral("Parked, running");
    }
    if (!m_savedHistory.isEmpty())
        return QStringLiteral("Saved history (loads again when shown)");
    return {};
}

const QString &TWebTreeNode::Caption() const
{
    if (!m_customCaption.isEmpty())
        return m_customCaption;
    if (!m_title.isEmpty())
        return m_title;
    return m_url;
}

bool TWebTreeNode::Contains(const TWebTreeNode *node) const
{
    for (const TWebTreeNode *up = node; up; up = up->m_parent) {
        if (up == this)
            return true;
    }
    return false;
}

void TWebTreeNode::storeFrame(TWebFrame *frame)
{
    if (frame && m_webFrame && m_webFrame != frame)
        m_webFrame->Release();
    m_webFrame = frame;
    // A live instance holds the node's page again: the history it left is
    // out of date from now on.
    if (frame && !m_savedHistory.isEmpty())
        m_model->SetSavedHistory(this, {});
    Q_EMIT m_model->instanceChanged(this);
}

void TWebTreeNode::SetWebFrame(TWebFrame *frame)
{
    storeFrame(frame);
    if (frame) {
        frame->SetWebDisplay(this);
        frame->RepeatDisplay();
    }
    updateOverlay();
}

void TWebTreeNode::AttachFrame(TWebFrame *frame, IWebDisplay *forward)
{
    storeFrame(frame);
    m_forwardDisplay = forward;
    if (m_webFrame)
        m_webFrame->SetWebDisplay(this);
    updateOverlay();
}

void TWebTreeNode::SetForwardDisplay(IWebDisplay *forward)
{
    m_forwardDisplay = forward;
    updateOverlay();
}

void TWebTreeNode::updateOverlay()
{
    qint8 overlay;
    if (!m_webFrame)
        overlay = -1;
    else if (!m_infoEmpty)
        overlay = 2;
    else if (!m_progressEmpty)
        overlay = 3;
    else if (m_forwardDisplay)
        overlay = 1;
    else
        overlay = 0;
    if (overlay != m_overlayIndex) {
        m_overlayIndex = overlay;
        m_model->imageChanged(this);
    }
}

void TWebTreeNode::DisplayTitle(const QString &text)
{
    m_model->SetTitle(this, text);
    if (m_forwardDisplay)
        m_forwardDisplay->DisplayTitle(text);
}

void TWebTreeNode::DisplayStatusText(const QString &text)
{
    if (m_forwardDisplay)
        m_forwardDisplay->DisplayStatusText(text);
}

void TWebTreeNode::DisplayProgress(const QString &text)
{
    m_progressEmpty = text.isEmpty();
    updateOverlay();
    if (m_forwardDisplay)
        m_forwardDisplay->DisplayProgress(text);
}

void TWebTreeNode::DisplayInfo(const QString &text)
{
    m_infoEmpty = text.isEmpty();
    updateOverlay();
    if (m_forwardDisplay)
        m_forwardDisplay->DisplayInfo(text);
}

void TWebTreeNode::DisplayLocation(const QString &address)
{
    m_navigationPending = false;
    m_model->SetUnread(this, false);
    m_model->SetURL(this, address);
    if (m_webFrame)
        Q_EMIT m_model->instanceChanged(this);
    if (m_forwardDisplay)
        m_forwardDisplay->DisplayLocation(address);
}

void TWebTreeNode::DisplayNavigate(const QString &address)
{
    if (m_forwardDisplay) {
        m_forwardDisplay->DisplayNavigate(address);
        return;
    }
    // A parked instance navigates: the page moves on to a new child node,
    // captioned with the whole address, and takes the instance with it.
    TWebTreeNode *child = m_model->AddNode(this, address, address, {});
    child->m_navigationPending = true;
    TWebFrame *frame = m_webFrame;
    m_webFrame = nullptr;
    child->AttachFrame(frame, nullptr);
    AttachFrame(nullptr, nullptr);
}

void TWebTreeNode::DisplayNavigateAbandoned(const QString &address)
{
    if (m_forwardDisplay) {
        m_forwardDisplay->DisplayNavigateAbandoned(address);
        return;
    }
    // A parked page's navigation never showed a page: the page stays with
    // its own node, and the child made for the navigation goes again.
    TWebTreeNode *parent = ParentNode();
    if (!m_navigationPending || !parent || parent->WebFrame() || !m_webFrame)
        return;
    m_navigationPending = false;
    TWebFrame *frame = m_webFrame;
    AttachFrame(nullptr, nullptr);
    parent->SetWebFrame(frame);
    if (m_children.empty())
        m_model->RemoveNode(this); // destroys this node: nothing may follow
}

void TWebTreeNode::DisplayPreRead(const QString &address)
{
    if (m_forwardDisplay) {
        m_forwardDisplay->DisplayPreRead(address);
        return;
    }
    m_model->AddNode(this, address, address, TNodeModel::StartUnread);
    m_model->SetExpanded(this, true);
}

void TWebTreeNode::DisplayPreReadList(const QStringList &addresses)
{
    if (m_forwardDisplay)
        m_forwardDisplay->DisplayPreReadList(addresses);
    else
        IWebDisplay::DisplayPreReadList(addresses);
}
