#pragma once

#include <QHash>

class QTreeWidgetItem;

// Which child of each node of a tree was shown last, for the Forward
// command. Nodes are known by an id stamped on them when they are first
// shown, never by their address in memory: a deleted or moved child is
// simply no longer found among its old parent's children.
class TShownChildren
{
public:
    // The node has just been shown: it becomes its parent's last shown child.
    void Shown(QTreeWidgetItem *node);
    // The child of parent that was shown last, if it is still one of
    // parent's children; none otherwise.
    QTreeWidgetItem *LastShownChild(const QTreeWidgetItem *parent) const;

private:
    static quint64 idOf(const QTreeWidgetItem *node);
    static quint64 stampId(QTreeWidgetItem *node);
    QHash<quint64, quint64> m_lastChild;
};
