#pragma once

#include <QHash>

class TWebTreeNode;

// Which child of each node was shown last, for the Forward command. Nodes are
// remembered by their ids, never by pointer: a deleted child is never
// touched, and a child that was moved away or deleted is simply no longer
// found among its old parent's children.
class TShownChildren
{
public:
    // The node has just been shown: it becomes its parent's last shown child.
    void Shown(const TWebTreeNode *node);
    // The child of parent that was shown last, if it is still one of
    // parent's children; none otherwise.
    TWebTreeNode *LastShownChild(const TWebTreeNode *parent) const;

private:
    QHash<quint64, quint64> m_lastChild; // parent id -> child id
};
