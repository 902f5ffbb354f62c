#pragma once

#include "tree/noderecord.h"
#include "tree/webtreenode.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>

#include <type_traits>
#include <utility>
#include <vector>

// The leading part of an address that decides whether a new node lies on
// another site: scheme, separators and host, up to the separator after it.
QString SitePart(const QString &address);

// A window's tree of pages as an item model of one column. The model owns
// its nodes (TWebTreeNode) and is the only place their data changes: every
// change is announced with the model's own signals, so a listener that
// follows rowsInserted, rowsAboutToBeRemoved, rowsMoved, dataChanged and
// modelReset sees every change of the tree.
//
// - Ids: every node gets an id unique in this model, counted from 1 and never
//   reused, also after deletes; 0 means "no node". A restore continues above
//   the largest restored id.
// - dataChanged names the roles that changed (the node's row, column 0). The
//   runtime side of a node (its overlay mark) changes Qt::DecorationRole only.
// - Nothing here recurses: a branch may be a chain of any depth.
// - Addresses are kept as NodeAddress writes them (web/documentaddress.h),
//   whichever form they are given or looked up in; a restore keeps the
//   records' addresses as they were stored.
class TNodeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // Roles beyond the display, edit (the shown caption) and decoration roles.
    enum Role {
        IdRole = Qt::UserRole + 1, // quint64
        UrlRole,
        TitleRole,
        CustomCaptionRole,
        IconIndexRole, // int; the image shown may be the unread image instead
        UnreadRole,
        ExpandedRole,
    };

    explicit TNodeModel(QObject *parent = nullptr);
    ~TNodeModel() override;

    // Nodes and indexes.
    TWebTreeNode *NodeOf(const QModelIndex &index) const;
    QModelIndex IndexOf(const TWebTreeNode *node) const;
    int RootCount() const { return int(m_roots.size()); }
    TWebTreeNode *Root(int row) const { return m_roots[size_t(row)]; }
    // The node with that id, or none.
    TWebTreeNode *NodeById(quint64 id) const { return m_byId.value(id); }
    int NodeCount() const { return int(m_byId.size()); }

    // Making nodes. How AddNodes finds or makes the node for an address seen
    // from a node (none: the root level):
    enum AddFlag {
        // An existing node with the address is taken instead of a new one:
        // among from's children, then from and its ancestors; among the root
        // nodes when from is none (see FindNode).
        FindExisting = 0x1,
        // A new node on another site than from, or made with no from, shows
        // the other-site icon.
        SiteIcon = 0x2,
        // A new node starts unread.
        StartUnread = 0x4,
    };
    Q_DECLARE_FLAGS(AddFlags, AddFlag)
    struct TNewNode
    {
        QString address;
        QString title;
    };
    // The node for each request, in order: found or appended as the last
    // child of from (last root node). New nodes are inserted in one go; an
    // address asked twice yields the same node with FindExisting.
    QList<TWebTreeNode *> AddNodes(TWebTreeNode *from, const QList<TNewNode> &requests, AddFlags flags);
    TWebTreeNode *AddNode(TWebTreeNode *from, const QString &address, const QString &title, AddFlags flags);
    // The node for an address seen from a node, as FindExisting looks it up.
    // An empty address finds nothing: a folder is no page's node.
    TWebTreeNode *FindNode(const TWebTreeNode *from, const QString &address) const;

    // One node of a branch made whole: its depth below the branch's top
    // node (0: the top node itself) and its data.
    struct TBranchNode
    {
        int depth = 0;
        QString address;
        QString title;
        int iconIndex = 0;
        bool unread = false;
        bool expanded = false;
    };
    // Makes nodes, depth first (each before its children, each at most one
    // level deeper than the one before it, only the first at depth 0), as one
    // branch appended as the last child of parent (the last root node when
    // none) in a single insertion: whoever follows the model sees the whole
    // branch arrive at once. Returns its top node; none, with nothing made,
    // when nodes is empty or not of that shape.
    TWebTreeNode *AddBranch(TWebTreeNode *parent, const QList<TBranchNode> &nodes);

    // One setter per field; each announces the change when there is one.
    // A folder is never made unread.
    void SetURL(TWebTreeNode *node, const QString &address);
    void SetTitle(TWebTreeNode *node, const QString &title);
    void SetCustomCaption(TWebTreeNode *node, const QString &caption);
    void SetIconIndex(TWebTreeNode *node, int index);
    void SetUnread(TWebTreeNode *node, bool unread);
    void SetExpanded(TWebTreeNode *node, bool expanded);
    // The node's saved history (runtime side; announced by
    // savedHistoryChanged, not dataChanged, since no view shows it).
    void SetSavedHistory(TWebTreeNode *node, const QByteArray &history);
    // Stores the browser instance on the node; a different instance held
    // before is released, and giving the node an instance drops its saved
    // history (out of date from now on). None only forgets: the caller takes
    // the instance over. Announced by instanceChanged.
    void SetWebFrame(TWebTreeNode *node, TWebFrame *frame);
    // The node's instance committed a navigation: its history changed
    // (announced by instanceChanged).
    void NoteNewHistory(TWebTreeNode *node) { Q_EMIT instanceChanged(node); }
    // How the node's page is kept: whether it is the one on screen, and the
    // overlay mark of its instance's state (-1: none).
    void SetPageMarks(TWebTreeNode *node, bool onScreen, int overlay);

    // Changing the tree's shape.
    // Moves node with its branch to the end of newParent's children (the root
    // level when none); the moved nodes keep their data and ids. False when
    // newParent lies in node's branch; true, with nothing moved, when node is
    // already there.
    bool MoveNode(TWebTreeNode *node, TWebTreeNode *newParent);
    // Destroys node with its branch (each node destroys its instance).
    void RemoveNode(TWebTreeNode *node);
    // Destroys every child of node with its branch; node stays.
    void RemoveChildren(TWebTreeNode *node);
    // Destroys every node in one reset. Ids go on counting.
    void Clear();

    // The plain data of nodes, for a saved session.
    TNodeRecord Record(const TWebTreeNode *node) const;
    // Every node, each before its children, in the tree's order.
    QList<TNodeRecord> Records() const;
    // Replaces the whole tree with the records' nodes in one reset, ids kept.
    // Records may come in any order. Refused (false, tree unchanged) when an
    // id is 0, repeated or above MaxNodeId (new ids would run out and wrap
    // onto nodes in use), a parent is missing or a parent chain is a cycle.
    bool Restore(const QList<TNodeRecord> &records);
    // The id the next new node gets.
    quint64 NextId() const { return m_nextId; }

    // Visits node and its whole branch in the tree's order, each node before
    // its children, as visit(node, depth), depth 0 for node itself. A visit
    // that returns bool ends the walk by returning false. Iterative.
    template <typename Visit>
    static void ForEachInBranch(TWebTreeNode *node, Visit &&visit);
    // The same over every node of the tree.
    template <typename Visit>
    void ForEachNode(Visit &&visit) const;

    // QAbstractItemModel.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Qt::EditRole sets the custom caption.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // The same flags for every node (a flat list of the shown rows takes
    // them once).
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

Q_SIGNALS:
    // SetSavedHistory changed the node's saved history.
    void savedHistoryChanged(TWebTreeNode *node);
    // The history of the node's browser instance may have changed: the node
    // was given an instance or gave it up, or its instance committed a
    // navigation (runtime side; no view shows it).
    void instanceChanged(TWebTreeNode *node);

private:
    TWebTreeNode *makeNode();
    // FindNode for an address in the form nodes keep, or as it was given
    // (the form an earlier version kept).
    TWebTreeNode *findNode(const TWebTreeNode *from, const QString &address,
                           const QString &given) const;
    std::vector<TWebTreeNode *> &siblingsOf(TWebTreeNode *parent) { return parent ? parent->m_children : m_roots; }
    void announce(TWebTreeNode *node, const QList<int> &roles);
    // Forgets the branch's ids and destroys its nodes; it is out of the tree.
    void destroyBranch(TWebTreeNode *node);
    void destroyAll();

    std::vector<TWebTreeNode *> m_roots;
    QHash<quint64, TWebTreeNode *> m_byId;
    quint64 m_nextId = 1;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TNodeModel::AddFlags)

template <typename Visit>
void TNodeModel::ForEachInBranch(TWebTreeNode *node, Visit &&visit)
{
    // Each entry is a node whose children are being visited, and the next
    // child's index.
    std::vector<std::pair<TWebTreeNode *, int>> stack;
    auto enter = [&](TWebTreeNode *n) {
        if constexpr (std::is_same_v<decltype(visit(n, 0)), bool>) {
            if (!visit(n, int(stack.size())))
                return false;
        } else {
            visit(n, int(stack.size()));
        }
        if (!n->m_children.empty())
            stack.emplace_back(n, 0);
        return true;
    };
    if (!node || !enter(node))
        return;
    while (!stack.empty()) {
        auto &[parent, next] = stack.back();
        if (next >= int(parent->m_children.size())) {
            stack.pop_back();
            continue;
        }
        if (!enter(parent->m_children[size_t(next++)]))
            return;
    }
}

template <typename Visit>
void TNodeModel::ForEachNode(Visit &&visit) const
{
    for (TWebTreeNode *root : m_roots) {
        bool go = true;
        ForEachInBranch(root, [&](TWebTreeNode *n, int depth) {
            if constexpr (std::is_same_v<decltype(visit(n, depth)), bool>)
                go = visit(n, depth);
            else
                visit(n, depth);
            return go;
        });
        if (!go)
            return;
    }
}
