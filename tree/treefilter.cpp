#include "tree/treefilter.h"

#include "tree/webtreenode.h"

#include <QTreeWidgetItem>

bool NodeMatchesFilter(const QTreeWidgetItem *node, const QString &text)
{
    if (node->text(0).contains(text, Qt::CaseInsensitive))
        return true;
    return node->type() == TWebTreeNode::NodeType
        && static_cast<const TWebTreeNode *>(node)->URL.contains(text, Qt::CaseInsensitive);
}

TTreeFilter::TChanges TTreeFilter::Filter(QTreeWidgetItem *root, const QString &text)
{
    // One walk in the tree's order, with a stack of its own: a browsing
    // history can be a chain far deeper than the call stack allows.
    m_entries.clear();
    std::vector<std::pair<QTreeWidgetItem *, int>> pending;
    for (int i = root->childCount() - 1; i >= 0; --i)
        pending.emplace_back(root->child(i), -1);
    while (!pending.empty()) {
        auto [item, parent] = pending.back();
        pending.pop_back();
        const int index = int(m_entries.size());
        m_entries.push_back({item, parent, NodeMatchesFilter(item, text), false});
        for (int i = item->childCount() - 1; i >= 0; --i)
            pending.emplace_back(item->child(i), index);
    }
    // Children come after their parents: going backwards, each node has
    // heard from all of its children before it tells its parent.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->visibleChild)
            it->visible = true;
        if (it->visible && it->parent >= 0)
            m_entries[it->parent].visibleChild = true;
    }

    TChanges changes;
    for (const TEntry &entry : m_entries) {
        if (entry.visible) {
            if (m_hidden.remove(entry.item))
                changes.Show.append(entry.item);
            if (entry.visibleChild)
                changes.Expand.append(entry.item);
        } else if (entry.parent < 0 || m_entries[entry.parent].visible) {
            // A node inside a hidden branch needs nothing: its hidden
            // ancestor hides it.
            if (!m_hidden.contains(entry.item)) {
                m_hidden.insert(entry.item);
                changes.Hide.append(entry.item);
            }
        }
    }
    return changes;
}

QList<QTreeWidgetItem *> TTreeFilter::Clear()
{
    QList<QTreeWidgetItem *> shown(m_hidden.cbegin(), m_hidden.cend());
    m_hidden.clear();
    m_entries.clear();
    return shown;
}

void TTreeFilter::Forget(QTreeWidgetItem *node)
{
    // The walk's entries may hold the branch too; they are read only by
    // VisibleNodes, which is asked right after Filter.
    m_entries.clear();
    if (m_hidden.isEmpty())
        return;
    std::vector<QTreeWidgetItem *> pending{node};
    while (!pending.empty()) {
        QTreeWidgetItem *item = pending.back();
        pending.pop_back();
        m_hidden.remove(item);
        for (int i = 0; i < item->childCount(); ++i)
            pending.push_back(item->child(i));
    }
}

QList<QTreeWidgetItem *> TTreeFilter::VisibleNodes() const
{
    QList<QTreeWidgetItem *> visible;
    for (const TEntry &entry : m_entries) {
        if (entry.visible)
            visible.append(entry.item);
    }
    return visible;
}
