#pragma once

#include "tree/bookmarksfile.h"
#include "tree/nodemodel.h"

#include <QList>
#include <QString>

// Bookmarks files to and from the tree: what an imported file adds (one
// branch of folders and unread links) and what a branch exports.

// Folders nest no deeper than this below the imported branch's top node: a
// folder deeper in the file is not made, and what it holds goes into the
// deepest folder that is. A tree that deep is no longer read by anyone.
inline constexpr int MaxBookmarkDepth = 64;

// What a bookmarks file adds to the tree.
struct TBookmarksBranch
{
    // The branch, depth first, its top node first: the file's only top
    // entry, or a folder named fileName holding the file's top entries.
    // Folders have no address; links are unread and show the other-site
    // icon unless they are on contextAddress's site.
    QList<TNodeModel::TBranchNode> nodes;
    // Links left out: an address that loads no document (a script, data, a
    // file, another scheme) or none at all.
    qsizetype skipped = 0;
    // The message for the user when the file adds nothing (then nodes is
    // empty).
    QString error;
};

// The branch for a read file (its error passed on). An untitled folder is
// called "Unnamed folder"; a link without a title shows its address.
TBookmarksBranch BookmarksBranch(const TBookmarksResult &file, const QString &fileName,
                                 const QString &contextAddress);

// The nodes below context as bookmarks (context itself is not among them):
// a node with children is a folder with its caption as the name, holding
// first a link to the node's own address, if it has one; a node without
// children is a link with its caption as the title, or an empty folder when
// it is a folder.
QList<TBookmark> BookmarksOfBranch(const TWebTreeNode *context);
