/*
 * Keeps one child id per parent, overwritten at each showing and checked against the tree when
 * read.
 */
#include "shell/shownchildren.h"

#include "tree/nodemodel.h"
#include "tree/webtreenode.h"

void TShownChildren::Shown(const TWebTreeNode *node)
{
    if (node && node->ParentNode())
        m_lastChild.insert(node->ParentNode()->Id(), node->Id());
}

TWebTreeNode *TShownChildren::LastShownChild(const TWebTreeNode *parent) const
{
    if (!parent)
        return nullptr;
    const auto it = m_lastChild.constFind(parent->Id());
    if (it == m_lastChild.cend())
        return nullptr;
    TWebTreeNode *child = parent->Model()->NodeById(*it);
    // A moved child is still found by its id, so its parent is compared too.
    return child && child->ParentNode() == parent ? child : nullptr;
}
