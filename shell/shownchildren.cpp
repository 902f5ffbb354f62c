#include "shell/shownchildren.h"

#include <QTreeWidgetItem>

namespace {
// The data role that carries a node's id; column 0.
constexpr int ShownIdRole = Qt::UserRole + 19;
quint64 s_nextId = 0;
} // namespace

quint64 TShownChildren::idOf(const QTreeWidgetItem *node)
{
    return node->data(0, ShownIdRole).toULongLong();
}

quint64 TShownChildren::stampId(QTreeWidgetItem *node)
{
    quint64 id = idOf(node);
    if (id == 0) {
        id = ++s_nextId;
        node->setData(0, ShownIdRole, id);
    }
    return id;
}

void TShownChildren::Shown(QTreeWidgetItem *node)
{
    if (!node || !node->parent())
        return;
    m_lastChild.insert(stampId(node->parent()), stampId(node));
}

QTreeWidgetItem *TShownChildren::LastShownChild(const QTreeWidgetItem *parent) const
{
    if (!parent)
        return nullptr;
    const quint64 parentId = idOf(parent);
    if (parentId == 0 || !m_lastChild.contains(parentId))
        return nullptr;
    const quint64 childId = m_lastChild.value(parentId);
    for (int i = 0; i < parent->childCount(); ++i) {
        if (idOf(parent->child(i)) == childId)
            return parent->child(i);
    }
    return nullptr;
}
