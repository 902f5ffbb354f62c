#pragma once

class QObject;
class QTreeWidget;
class QTreeWidgetItem;
class TWebTreeNode;

// Rules and mechanics of editing a window's tree of pages that need no window:
// where a dragged node may go, what a delete must hand over first, and how a
// branch is moved or removed without the tree view doing work for the rest of
// the tree.

// Whether node is branch itself or lies anywhere below it.
bool InBranch(const QTreeWidgetItem *node, const QTreeWidgetItem *branch);

// A drop inside the tree: only nodes dragged from this very tree, and never
// onto the dragged node itself or into its own branch. No target (empty
// space) means the end of the root level, which is always allowed.
bool DropAccepted(const QObject *source, const QTreeWidget *tree, const QTreeWidgetItem *dragged,
                  const QTreeWidgetItem *target);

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

// Moves node with its whole branch to the end of newParent's children, or of
// the root level when newParent is none. The moved nodes keep their data and
// the branch keeps which of its nodes are expanded.
void MoveBranch(QTreeWidget *tree, QTreeWidgetItem *node, QTreeWidgetItem *newParent);

// Destroys node with its whole branch (each node destroys its own instance).
void DeleteBranch(QTreeWidgetItem *node);
// Destroys every child of node with its branch; node stays.
void DeleteChildren(QTreeWidgetItem *node);
