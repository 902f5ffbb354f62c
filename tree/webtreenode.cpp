/*
 * Releases a node's browser instance on destruction and derives the node's display texts and
 * ancestry from its fields.
 */
#include "tree/webtreenode.h"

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
        // The QPointer reads null once the frame has been deleted elsewhere, so Release() never
        // runs on a dangling pointer.
        if (m_webFrame)
            m_webFrame->Release();
    } catch (...) {
    }
}

QString TWebTreeNode::KeepingText() const
{
    if (m_webFrame) {
        if (m_onScreen)
            return QStringLiteral("On screen");
        if (m_webFrame->Web1()->lifecycle() == TBrowserControl::Lifecycle::Frozen)
            return QStringLiteral("Parked, frozen");
        return QStringLiteral("Parked, running");
    }
    if (!m_savedHistory.isEmpty())
        return QStringLiteral("Saved history (loads again when shown)");
    return {};
}

QString TWebTreeNode::ToolTipText() const
{
    const QString keeping = KeepingText();
    return keeping.isEmpty() ? m_url : m_url + QLatin1Char('\n') + keeping;
}

// The reference is to a member, so copy it before the node changes or goes; it is empty when all
// three are.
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
    // Climbs from node to its root, so the cost is its depth, not the branch's size; null gives
    // false.
    for (const TWebTreeNode *up = node; up; up = up->m_parent) {
        if (up == this)
            return true;
    }
    return false;
}

