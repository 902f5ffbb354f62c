#pragma once

class QObject;
class TWebTreeNode;

// Rules of editing a window's tree of pages that need no window: where a
// dragged node may go and what a delete must hand over first. The edits
// themselves are the model's (TNodeModel).

// Whether node is branch itself or lies anywhere below it.
bool InBranch(const TWebTreeNode *node, const TWebTreeNode *branch);

// A drop inside the tree: only nodes dragged from this very tree (its view),
// and never onto the dragged node itself or into its own branch. No target
// (empty space) means the end of the root level, which is always allowed.
bool DropAccepted(const QObject *source, const QObject *tree, const TWebTreeNode *dragged,
                  const TWebTreeNode *target);

// Deleting doomed with its branch takes the current node's page along unless
// the page is first detached from it: true when current is doomed or below it.
bool DeleteDetachesPage(const TWebTreeNode *current, const TWebTreeNode *doomed);

// What deleting the children of parent must do about the current node first.
enum class TChildrenDelete {
    // The current node is parent itself or outside its branch: it stays.
    KeepCurrent,
    // The current node is about to go: parent becomes current first.
    ParentBecomesCurrent,
};
TChildrenDelete PlanDeleteChildren(const TWebTreeNode *current, const TWebTreeNode *parent);
