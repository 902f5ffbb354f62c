#include "tree/treeedit.h"

#include "tree/webtreenode.h"

#include <QList>
#include <QTreeWidget>

bool InBranch(const QTreeWidgetItem *node, const QTreeWidgetItem *branch)
{
    if (!branch)
        return false;
    for (const QTreeWidgetItem *up = node; up; up = up->parent()) {
        if (up == branch)
            return true;
    }
    return false;
}

bool DropAccepted(const QObject *source, const QTreeWidget *tree, const QTreeWidgetItem *dragged,
                  const QTreeWidgetItem *target)
{
    if (!source || source != tree)
        return false;
    return !InBranch(target, dragged);
}

bool DeleteDetachesPage(const TWebTreeNode *current, const TWebTreeNode *doomed)
{
    return current && InBranch(current, doomed);
}

TChildrenDelete PlanDeleteChildren(const TWebTreeNode *current, const TWebTreeNode *parent)
{
    if (current && current != parent && InBranch(current, parent))
        return TChildrenDelete::ParentBecomesCurrent;
    return TChildrenDelete::KeepCurrent;
}

namespace {
void collectExpanded(QTreeWidgetItem *node, QList<QTreeWidgetItem *> &expanded)
{
    if (node->childCount() == 0)
        return;
    if (node->isExpanded())
        expanded.append(node);
    for (int i = 0; i < node->childCount(); ++i)
        collectExpanded(node->child(i), expanded);
}
} // namespace

void MoveBranch(QTreeWidget *tree, QTreeWidgetItem *node, QTreeWidgetItem *newParent)
{
    QTreeWidgetItem *oldParent = node->parent();
    const int count = oldParent ? oldParent->childCount() : tree->topLevelItemCount();
    const int index = oldParent ? oldParent->indexOfChild(node) : tree->indexOfTopLevelItem(node);
    // Already where it is to go: nothing moves.
    if (oldParent == newParent && index == count - 1)
        return;

    // Taking the branch out of the tree forgets which of its nodes the view
    // had expanded.
    QList<QTreeWidgetItem *> expanded;
    collectExpanded(node, expanded);
    if (oldParent)
        oldParent->takeChild(index);
    else
        tree->takeTopLevelItem(index);
    if (newParent)
        newParent->addChild(node);
    else
        tree->addTopLevelItem(node);
    for (QTreeWidgetItem *item : std::as_const(expanded))
        item->setExpanded(true);
}

void DeleteBranch(QTreeWidgetItem *node)
{
    // The destructor takes the node out of the tree in one removal and
    // destroys its descendants outside the tree.
    delete node;
}

void DeleteChildren(QTreeWidgetItem *node)
{
    const QList<QTreeWidgetItem *> children = node->takeChildren();
    qDeleteAll(children);
}
