#include "tree/webtreenode.h"

#include "resources/builtin.h"
#include "web/webframe.h"

#include <QTreeWidget>

TWebTreeNode::TWebTreeNode()
    : QTreeWidgetItem(NodeType)
{
    init();
}

TWebTreeNode::TWebTreeNode(QTreeWidget *tree)
    : QTreeWidgetItem(tree, NodeType)
{
    init();
}

TWebTreeNode::TWebTreeNode(TWebTreeNode *parent)
    : QTreeWidgetItem(parent, NodeType)
{
    init();
}

void TWebTreeNode::init()
{
    setFlags(flags() | Qt::ItemIsEditable);
    showImage(0);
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

TWebTreeNode *TWebTreeNode::AddChild()
{
    auto *child = new TWebTreeNode;
    AddChild(child);
    return child;
}

void TWebTreeNode::AddChild(TWebTreeNode *child) { AddChildren({child}); }

void TWebTreeNode::AddChildren(const QList<QTreeWidgetItem *> &children)
{
    const bool expanded = isExpanded();
    if (expanded)
        setExpanded(false);
    addChildren(children);
    if (expanded)
        setExpanded(true);
}

TWebTreeNode *TWebTreeNode::addChildFor(const QString &address)
{
    TWebTreeNode *child = AddChild();
    child->SetCaption(address);
    child->URL = address;
    return child;
}

TWebTreeNode *TWebTreeNode::ParentNode() const { return static_cast<TWebTreeNode *>(parent()); }

TWebTreeNode *TWebTreeNode::ChildNode(int index) const { return static_cast<TWebTreeNode *>(child(index)); }

void TWebTreeNode::storeFrame(TWebFrame *frame)
{
    if (frame && m_webFrame && m_webFrame != frame)
        m_webFrame->Release();
    m_webFrame = frame;
}

void TWebTreeNode::SetWebFrame(TWebFrame *frame)
{
    storeFrame(frame);
    if (frame) {
        frame->SetWebDisplay(this);
        frame->RepeatDisplay();
    }
    UpdateOverlay();
}

void TWebTreeNode::AttachFrame(TWebFrame *frame, IWebDisplay *forward)
{
    storeFrame(frame);
    m_forwardDisplay = forward;
    if (m_webFrame)
        m_webFrame->SetWebDisplay(this);
    UpdateOverlay();
}

void TWebTreeNode::SetForwardDisplay(IWebDisplay *forward)
{
    m_forwardDisplay = forward;
    UpdateOverlay();
}

void TWebTreeNode::UpdateOverlay()
{
    int overlay;
    if (!m_webFrame)
        overlay = -1;
    else if (!InfoEmpty)
        overlay = 2;
    else if (!ProgressEmpty)
        overlay = 3;
    else if (m_forwardDisplay)
        overlay = 1;
    else
        overlay = 0;
    if (overlay != m_overlayIndex) {
        m_overlayIndex = overlay;
        showImage(m_imageIndex);
    }
}

void TWebTreeNode::showImage(int index)
{
    m_imageIndex = index;
    setIcon(0, TImageList::instance().icon(index, m_overlayIndex));
}

void TWebTreeNode::SetUnread(bool unread)
{
    if (m_unread && !unread)
        showImage(m_iconIndex);
    if (unread && !m_unread)
        showImage(UnreadImage);
    m_unread = unread;
}

void TWebTreeNode::SetIconIndex(int index)
{
    m_iconIndex = index;
    if (m_unread)
        return;
    // setIcon repaints the item's row at once.
    showImage(index);
}

void TWebTreeNode::SetCustomCaption(const QString &caption) { m_customCaption = caption; }

void TWebTreeNode::DisplayTitle(const QString &text)
{
    if (m_customCaption.isEmpty())
        SetCaption(text);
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
    ProgressEmpty = text.isEmpty();
    UpdateOverlay();
    if (m_forwardDisplay)
        m_forwardDisplay->DisplayProgress(text);
}

void TWebTreeNode::DisplayInfo(const QString &text)
{
    InfoEmpty = text.isEmpty();
    UpdateOverlay();
    if (m_forwardDisplay)
        m_forwardDisplay->DisplayInfo(text);
}

void TWebTreeNode::DisplayLocation(const QString &address)
{
    m_navigationPending = false;
    SetUnread(false);
    URL = address;
    if (m_forwardDisplay)
        m_forwardDisplay->DisplayLocation(address);
}

void TWebTreeNode::DisplayNavigate(const QString &address)
{
    if (m_forwardDisplay) {
        m_forwardDisplay->DisplayNavigate(address);
        return;
    }
    // A parked instance navigates: the page moves on to a new child node and
    // takes the instance with it.
    TWebTreeNode *child = addChildFor(address);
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
    if (childCount() == 0)
        delete this;
}

void TWebTreeNode::DisplayPreRead(const QString &address)
{
    if (m_forwardDisplay) {
        m_forwardDisplay->DisplayPreRead(address);
        return;
    }
    TWebTreeNode *child = addChildFor(address);
    child->SetUnread(true);
    if (!isExpanded())
        setExpanded(true);
}

void TWebTreeNode::DisplayPreReadList(const QStringList &addresses)
{
    if (m_forwardDisplay)
        m_forwardDisplay->DisplayPreReadList(addresses);
    else
        IWebDisplay::DisplayPreReadList(addresses);
}
