/*
 * Each rule here reduces to one ancestry test, InBranch, plus null and identity checks; nothing is
 * modified.
 */
#include "tree/treeedit.h"

#include "tree/webtreenode.h"

bool InBranch(const TWebTreeNode *node, const TWebTreeNode *branch) { return branch && branch->Contains(node); }

bool DropAccepted(const QObject *source, const QObject *tree, const TWebTreeNode *dragged,
                  const TWebTreeNode *target)
{
    // A null dragged node must stop here: InBranch is false for a null branch, so the return below
    // would accept it.
    if (!source || source != tree || !dragged)
        return false;
    return !InBranch(target, dragged);
}

bool DeleteDetachesPage(const TWebTreeNode *current, const TWebTreeNode *doomed)
{
    return current && InBranch(current, doomed);
}

TChildrenDelete PlanDeleteChildren(const TWebTreeNode *current, const TWebTreeNode *parent)
{
    // InBranch counts parent itself, which outlives its children, hence the separate comparison.
    if (current && current != parent && InBranch(current, parent))
        return TChildrenDelete::ParentBecomesCurrent;
    return TChildrenDelete::KeepCurrent;
}
