/*
 * Turns a read bookmarks file into one branch for the tree, and a branch of the tree back into
 * bookmark entries. BookmarksBranch makes two passes: the first counts usable top entries and
 * skipped links, which settles whether anything is imported and whether a folder must wrap it; the
 * second lays out the nodes. Both directions work on flat depth-first lists, where order and depth
 * together carry the nesting.
 */
#include "tree/bookmarkstree.h"

#include "tree/webtreenode.h"
#include "web/documentaddress.h"

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

bool takenLink(const TBookmark &entry)
{
    return !entry.folder && IsDocumentAddress(entry.url, TAddressOrigin::List);
}

QString folderName(const QString &title) { return title.isEmpty() ? u"Unnamed folder"_s : title; }

} // namespace

TBookmarksBranch BookmarksBranch(const TBookmarksResult &file, const QString &fileName,
                                 const QString &contextAddress)
{
    TBookmarksBranch branch;
    if (!file.error.isEmpty()) {
        branch.error = file.error;
        return branch;
    }
    branch.skipped = file.skipped;
    qsizetype top = 0;
    for (const TBookmark &entry : file.entries) {
        if (entry.depth == 0 && (entry.folder || takenLink(entry)))
            ++top;
        else if (!entry.folder && !takenLink(entry))
            ++branch.skipped;
    }
    if (top == 0) {
        branch.error = file.links + file.folders == 0 && branch.skipped == 0
                ? u"The file holds no bookmarks; nothing was imported."_s
                : u"The file holds no web addresses; nothing was imported."_s;
        return branch;
    }
    const QString site = SitePart(contextAddress);
    // A branch has one top node, so two or more top entries get a folder around them and sit one
    // level deeper.
    const int base = top > 1 ? 1 : 0;
    branch.nodes.reserve(file.entries.size() + base);
    if (base)
        branch.nodes.append({ 0, {}, folderName(fileName), 0, false, true });
    // The depth in the branch that an entry of each depth in the file takes:
    // one deeper than its folder's, or the same for a folder not made.
    std::vector<int> depthOf{ base };
    for (const TBookmark &entry : file.entries) {
        // With base 1 the list starts as {1}: a folder at file depth 0 goes to 1 and appends 2,
        // its links go to 2, and the next entry at depth 0 cuts the list back to {1}.
        const size_t fileDepth = std::min(size_t(std::max(entry.depth, 0)), depthOf.size() - 1);
        depthOf.resize(fileDepth + 1);
        const int depth = depthOf.back();
        if (entry.folder) {
            if (depth < MaxBookmarkDepth) {
                // The branch's top folder shows what it holds.
                branch.nodes.append({ depth, {}, folderName(entry.title), 0, false, depth == 0 });
                depthOf.push_back(depth + 1);
            } else {
                // A folder due at depth 64 is left out and passes 64 on, so its links land in the
                // folder made at 63.
                depthOf.push_back(depth);
            }
        } else if (takenLink(entry)) {
            const int icon = SitePart(entry.url) == site ? 0 : TWebTreeNode::OtherSiteImage;
            branch.nodes.append({ depth, entry.url, entry.title, icon, true, false });
        }
    }
    return branch;
}

QList<TBookmark> BookmarksOfBranch(const TWebTreeNode *context)
{
    QList<TBookmark> entries;
    if (!context)
        return entries;
    TNodeModel::ForEachInBranch(const_cast<TWebTreeNode *>(context), [&](const TWebTreeNode *node, int depth) {
        if (node == context)
            return;
        if (node->ChildCount() > 0 || node->IsFolder()) {
            entries.append({ depth - 1, true, node->Caption(), {}, 0 });
            // The node's own link shares the level of its children: a node at depth 1 gives a
            // folder at 0, then this link and the children at 1.
            if (!node->IsFolder())
                entries.append({ depth, false, node->Caption(), node->URL(), 0 });
        } else {
            entries.append({ depth - 1, false, node->Caption(), node->URL(), 0 });
        }
    });
    return entries;
}
