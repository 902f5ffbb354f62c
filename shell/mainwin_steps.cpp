// Back and forward the tree's way: back is the current node's parent, forward
// the child that was shown last from the current node. Alt+Left and
// Alt+Right, the mouse's back and forward buttons and the page menu's Back and
// Forward all end here.

#include "shell/mainwin.h"

#include "tree/webtreenode.h"

TWebTreeNode *TMainWin::StepTarget(int direction) const
{
    TWebTreeNode *current = CurrentNode();
    if (!current || direction == 0)
        return nullptr;
    if (direction < 0)
        return current->ParentNode();
    return m_shownChildren.LastShownChild(current);
}

void TMainWin::Step(int direction)
{
    if (TWebTreeNode *target = StepTarget(direction))
        selectNode(target);
}
