/*
 * Keeps the tree of nodes and presents it to Qt's views as a one-column item model. Nodes are
 * linked by parent pointers and ordered child lists, with m_roots as the list of the top level,
 * and m_byId finds them by id. Setters compare, store and then signal, so an unchanged value
 * causes no repaint. Changes of structure happen between Qt's begin and end calls, and each leaves
 * a node's m_row equal to its place in its list, since indexes are made from it. Records and
 * Restore carry the tree out to flat records and back.
 */
#include "tree/nodemodel.h"

#include "base/plaintext.h"
#include "resources/builtin.h"
#include "web/documentaddress.h"

#include <QLatin1StringView>
#include <QSet>

#include <algorithm>

namespace {
bool isOneOf(QChar c, QLatin1StringView set) { return set.contains(c); }
} // namespace

// Returns the address up to and including the separator that closes its host, for comparing sites.
// With a two-letter scheme and the host cd, the first scan stops at the colon at 2, the slashes
// end at 5 and the closing slash is at 7, so eight characters are kept. A port stays in, because
// the last scan does not stop at a colon. Without a closing separator the whole address is
// returned.
QString SitePart(const QString &address)
{
    const qsizetype length = address.size();
    qsizetype i = 0; // zero-based: the character at position i + 1
    while (i < length && !isOneOf(address.at(i), QLatin1StringView("/:\\")))
        ++i;
    // Steps over the separator found. Without one, i is now past the end and both loops below are
    // passed over.
    ++i;
    while (i < length && isOneOf(address.at(i), QLatin1StringView("/\\")))
        ++i;
    while (i < length && !isOneOf(address.at(i), QLatin1StringView("#&/?\\")))
        ++i;
    // The first i + 1 characters, the closing separator included.
    return address.left(i + 1);
}

TNodeModel::TNodeModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

TNodeModel::~TNodeModel()
{
    // Views and listeners may still be attached: they hear of the end.
    Clear();
}

// Gives the node the next id and enters it in m_byId at once, but not in any child list: the
// caller must still set its parent and row and insert it.
TWebTreeNode *TNodeModel::makeNode()
{
    auto *node = new TWebTreeNode(this, m_nextId++);
    m_byId.insert(node->m_id, node);
    return node;
}

// Null for an invalid index or one of another model, whose internal pointer would not be a node of
// this tree.
TWebTreeNode *TNodeModel::NodeOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<TWebTreeNode *>(index.internalPointer());
}

// Relies on m_row being current, so no search among the siblings is needed. A null node gives the
// invalid index, which stands for the top level in the begin calls below.
QModelIndex TNodeModel::IndexOf(const TWebTreeNode *node) const
{
    if (!node)
        return {};
    return createIndex(node->m_row, 0, const_cast<TWebTreeNode *>(node));
}

QModelIndex TNodeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const std::vector<TWebTreeNode *> &siblings = parent.isValid() ? NodeOf(parent)->m_children : m_roots;
    if (row >= int(siblings.size()))
        return {};
    return createIndex(row, 0, siblings[size_t(row)]);
}

QModelIndex TNodeModel::parent(const QModelIndex &child) const
{
    const TWebTreeNode *node = NodeOf(child);
    if (!node || !node->m_parent)
        return {};
    return createIndex(node->m_parent->m_row, 0, node->m_parent);
}

int TNodeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_roots.size());
    // By Qt's convention only the first column has children.
    if (parent.column() != 0)
        return 0;
    return int(NodeOf(parent)->m_children.size());
}

int TNodeModel::columnCount(const QModelIndex &) const { return 1; }

bool TNodeModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !m_roots.empty();
    return parent.column() == 0 && !NodeOf(parent)->m_children.empty();
}

QVariant TNodeModel::data(const QModelIndex &index, int role) const
{
    const TWebTreeNode *node = NodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->Caption();
    case Qt::DecorationRole:
        return TImageList::instance().icon(node->ImageIndex(), node->m_overlayIndex);
    case Qt::ToolTipRole:
        // An address may look like markup ("&lt;" in a query, a '<' kept by
        // an earlier version): it is shown as it stands.
        return PlainToolTip(node->ToolTipText());
    case IdRole:
        return node->m_id;
    case UrlRole:
        return node->m_url;
    case TitleRole:
        return node->m_title;
    case CustomCaptionRole:
        return node->m_customCaption;
    case IconIndexRole:
        return node->m_iconIndex;
    case UnreadRole:
        return node->m_unread;
    case ExpandedRole:
        return node->m_expanded;
    default:
        return {};
    }
}

// An edit in the view sets the custom caption and leaves the page's title as it is. It counts as
// accepted even when the text is unchanged and nothing is signalled.
bool TNodeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TWebTreeNode *node = NodeOf(index);
    if (!node || role != Qt::EditRole)
        return false;
    SetCustomCaption(node, value.toString());
    return true;
}

Qt::ItemFlags TNodeModel::flags(const QModelIndex &index) const
{
    // The invalid index is the empty area of the view; accepting drops there lets a node be
    // dropped at the top level.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled
           | Qt::ItemIsDropEnabled;
}

// Call it after the field is stored: listeners read the new value back through data while the
// signal is sent.
void TNodeModel::announce(TWebTreeNode *node, const QList<int> &roles)
{
    const QModelIndex index = IndexOf(node);
    Q_EMIT dataChanged(index, index, roles);
}

void TNodeModel::SetURL(TWebTreeNode *node, const QString &given)
{
    // Normalized before comparing, so another spelling of the same address that NodeAddress maps
    // to the stored one changes nothing.
    const QString address = NodeAddress(given);
    if (node->m_url == address)
        return;
    // The address serves as the caption only when there is neither a custom caption nor a title;
    // only then do the display roles change with it.
    const bool shown = node->m_customCaption.isEmpty() && node->m_title.isEmpty();
    node->m_url = address;
    announce(node, shown ? QList<int>{UrlRole, Qt::DisplayRole, Qt::EditRole} : QList<int>{UrlRole});
}

void TNodeModel::SetTitle(TWebTreeNode *node, const QString &title)
{
    if (node->m_title == title)
        return;
    const bool shown = node->m_customCaption.isEmpty();
    node->m_title = title;
    announce(node, shown ? QList<int>{TitleRole, Qt::DisplayRole, Qt::EditRole} : QList<int>{TitleRole});
}

void TNodeModel::SetCustomCaption(TWebTreeNode *node, const QString &caption)
{
    if (node->m_customCaption == caption)
        return;
    node->m_customCaption = caption;
    announce(node, {CustomCaptionRole, Qt::DisplayRole, Qt::EditRole});
}

void TNodeModel::SetIconIndex(TWebTreeNode *node, int index)
{
    if (node->m_iconIndex == index)
        return;
    node->m_iconIndex = index;
    // For an unread node the picture is not announced as changed; SetUnread announces it once the
    // node is read, and the view fetches the new icon then.
    announce(node, node->m_unread ? QList<int>{IconIndexRole} : QList<int>{IconIndexRole, Qt::DecorationRole});
}

void TNodeModel::SetUnread(TWebTreeNode *node, bool unread)
{
    // A folder cannot be made unread, but the mark can be cleared on any node.
    if (node->m_unread == unread || (unread && node->IsFolder()))
        return;
    node->m_unread = unread;
    announce(node, {UnreadRole, Qt::DecorationRole});
}

void TNodeModel::SetSavedHistory(TWebTreeNode *node, const QByteArray &history)
{
    if (node->m_savedHistory == history)
        return;
    node->m_savedHistory = history;
    Q_EMIT savedHistoryChanged(node);
}

// Attaches a frame to the node, or detaches it with null. A different frame already attached is
// released first, while the node still points to it; detaching releases nothing, so whoever passes
// null has to deal with the frame.
void TNodeModel::SetWebFrame(TWebTreeNode *node, TWebFrame *frame)
{
    if (frame && node->m_webFrame && node->m_webFrame != frame)
        node->m_webFrame->Release();
    node->m_webFrame = frame;
    // A live frame replaces the saved history. It is dropped after the frame is stored, so that
    // listeners to savedHistoryChanged already see the frame.
    if (frame && !node->m_savedHistory.isEmpty())
        SetSavedHistory(node, {});
    Q_EMIT instanceChanged(node);
}

void TNodeModel::SetPageMarks(TWebTreeNode *node, bool onScreen, int overlay)
{
    if (node->m_onScreen == onScreen && node->m_overlayIndex == overlay)
        return;
    node->m_onScreen = onScreen;
    // Stored in eight bits, so overlay must lie between -128 and 127.
    node->m_overlayIndex = qint8(overlay);
    announce(node, {Qt::DecorationRole});
}

void TNodeModel::SetExpanded(TWebTreeNode *node, bool expanded)
{
    if (node->m_expanded == expanded)
        return;
    node->m_expanded = expanded;
    announce(node, {ExpandedRole});
}

// Passes the address both normalized and as given, since a node may hold either form.
TWebTreeNode *TNodeModel::FindNode(const TWebTreeNode *from, const QString &address) const
{
    return findNode(from, NodeAddress(address), address);
}

// Looks among the children of from first, then at from and its ancestors up to the root; without
// from, among the top nodes alone. Siblings and deeper descendants are not searched.
TWebTreeNode *TNodeModel::findNode(const TWebTreeNode *from, const QString &address,
                                   const QString &given) const
{
    // Folders have an empty address, and an empty search would otherwise find the first of them.
    if (address.isEmpty())
        return nullptr;
    // A node kept by an earlier version holds the address as the engine
    // reported it, which may be the form given.
    const auto is = [&](const TWebTreeNode *node) {
        return node->m_url == address || node->m_url == given;
    };
    if (!from) {
        for (TWebTreeNode *root : m_roots) {
            if (is(root))
                return root;
        }
        return nullptr;
    }
    for (TWebTreeNode *child : from->m_children) {
        if (is(child))
            return child;
    }
    for (const TWebTreeNode *up = from; up; up = up->m_parent) {
        if (is(up))
            return const_cast<TWebTreeNode *>(up);
    }
    return nullptr;
}

// Returns one node per request, in the order of the requests; with FindExisting the same node may
// appear more than once. New nodes are gathered first and inserted as one block at the end, so
// views hear of one insertion however many there are.
QList<TWebTreeNode *> TNodeModel::AddNodes(TWebTreeNode *from, const QList<TNewNode> &requests, AddFlags flags)
{
    QList<TWebTreeNode *> result;
    result.reserve(requests.size());
    // The lookup of FindNode, by address: the first node found wins.
    QHash<QString, TWebTreeNode *> known;
    // One request is looked up directly. For more, a table saves a scan each: 500 links under a
    // node with 1000 children take one pass over the children instead of 500.
    const bool batch = flags.testFlag(FindExisting) && requests.size() > 1;
    if (batch) {
        auto note = [&](TWebTreeNode *node) {
            if (!node->IsFolder() && !known.contains(node->m_url))
                known.insert(node->m_url, node);
        };
        // Children before from and its ancestors, the order of findNode: as the first entry for an
        // address stays, both ways of looking find the same node.
        for (TWebTreeNode *node : siblingsOf(from))
            note(node);
        for (TWebTreeNode *up = from; up; up = up->m_parent)
            note(up);
    }
    const QString site = flags.testFlag(SiteIcon) && from ? SitePart(from->m_url) : QString();
    std::vector<TWebTreeNode *> fresh;
    for (const TNewNode &request : requests) {
        const QString address = NodeAddress(request.address);
        TWebTreeNode *node = nullptr;
        if (flags.testFlag(FindExisting)) {
            if (batch) {
                node = known.value(address);
                if (!node)
                    node = known.value(request.address);
            } else {
                node = findNode(from, address, request.address);
            }
        }
        if (!node) {
            node = makeNode();
            node->m_url = address;
            node->m_title = request.title;
            node->m_unread = flags.testFlag(StartUnread);
            // Without a parent there is no site to share, so each new top node gets the other-site
            // icon when SiteIcon is set.
            if (flags.testFlag(SiteIcon) && (!from || SitePart(address) != site))
                node->m_iconIndex = TWebTreeNode::OtherSiteImage;
            node->m_parent = from;
            fresh.push_back(node);
            // Makes an address repeated within the same call find the node just made instead of
            // adding a second one.
            if (batch && !address.isEmpty())
                known.insert(address, node);
        }
        result.append(node);
    }
    // When every request found an existing node, nothing is inserted and no signal is sent.
    if (!fresh.empty()) {
        std::vector<TWebTreeNode *> &siblings = siblingsOf(from);
        const int first = int(siblings.size());
        // The last row is inclusive: two new nodes after three siblings are rows 3 to 4. The list
        // may change only after this call.
        beginInsertRows(IndexOf(from), first, first + int(fresh.size()) - 1);
        for (TWebTreeNode *node : fresh) {
            node->m_row = int(siblings.size());
            siblings.push_back(node);
        }
        endInsertRows();
    }
    return result;
}

TWebTreeNode *TNodeModel::AddNode(TWebTreeNode *from, const QString &address, const QString &title, AddFlags flags)
{
    return AddNodes(from, {{address, title}}, flags).constFirst();
}

// Adds a whole branch from a depth-first list as the last child of parent, or at the top level for
// null. The list is checked before any node is made, so a refused one returns null and leaves the
// tree and the ids untouched.
TWebTreeNode *TNodeModel::AddBranch(TWebTreeNode *parent, const QList<TBranchNode> &nodes)
{
    if (nodes.isEmpty() || nodes.constFirst().depth != 0)
        return nullptr;
    for (qsizetype i = 1; i < nodes.size(); ++i) {
        const int depth = nodes.at(i).depth;
        // Depths 0, 1, 2, 1 pass. A second 0 would be another top node, and 0 followed by 2 would
        // leave a node without a parent.
        if (depth < 1 || depth > nodes.at(i - 1).depth + 1)
            return nullptr;
    }
    // Built outside the tree, then inserted as one row: the nodes below the
    // top are in place before anyone hears of the branch.
    std::vector<TWebTreeNode *> chain; // the last node made at each depth
    for (const TBranchNode &request : nodes) {
        TWebTreeNode *node = makeNode();
        node->m_url = NodeAddress(request.address);
        node->m_title = request.title;
        node->m_iconIndex = request.iconIndex;
        node->m_unread = request.unread && !request.address.isEmpty();
        node->m_expanded = request.expanded;
        // Cuts the chain back to the ancestors of this node: after depths 0, 1, 2 a request at
        // depth 1 leaves just the top node, which becomes its parent.
        chain.resize(size_t(request.depth));
        if (!chain.empty()) {
            TWebTreeNode *up = chain.back();
            node->m_parent = up;
            node->m_row = int(up->m_children.size());
            up->m_children.push_back(node);
        }
        chain.push_back(node);
    }
    TWebTreeNode *top = chain.front();
    std::vector<TWebTreeNode *> &siblings = siblingsOf(parent);
    const int row = int(siblings.size());
    beginInsertRows(IndexOf(parent), row, row);
    top->m_parent = parent;
    top->m_row = row;
    siblings.push_back(top);
    endInsertRows();
    return top;
}

// Moves a node with its branch to the end of newParent's children, or of the top level for null. A
// parent inside the node's own branch is refused, as the branch would then hang from itself and be
// lost to the roots.
bool TNodeModel::MoveNode(TWebTreeNode *node, TWebTreeNode *newParent)
{
    if (node->Contains(newParent))
        return false;
    TWebTreeNode *oldParent = node->m_parent;
    std::vector<TWebTreeNode *> &from = siblingsOf(oldParent);
    std::vector<TWebTreeNode *> &to = siblingsOf(newParent);
    const int row = node->m_row;
    // Already in the last place, which counts as success. Qt refuses a move of a row onto itself,
    // so beginMoveRows would turn this case into a failure.
    if (oldParent == newParent && row == int(from.size()) - 1)
        return true;
    // Qt counts the destination before the row is taken out: moving row 1 of four within the same
    // parent has destination 4, though the node ends up at row 3.
    const int destination = int(to.size());
    if (!beginMoveRows(IndexOf(oldParent), row, row, IndexOf(newParent), destination))
        return false;
    from.erase(from.begin() + row);
    for (size_t i = size_t(row); i < from.size(); ++i)
        from[i]->m_row = int(i);
    node->m_parent = newParent;
    // Read after the erase, because from and to are the same list when the parent stays the same.
    node->m_row = int(to.size());
    to.push_back(node);
    endMoveRows();
    return true;
}

void TNodeModel::RemoveNode(TWebTreeNode *node)
{
    std::vector<TWebTreeNode *> &siblings = siblingsOf(node->m_parent);
    const int row = node->m_row;
    beginRemoveRows(IndexOf(node->m_parent), row, row);
    siblings.erase(siblings.begin() + row);
    for (size_t i = size_t(row); i < siblings.size(); ++i)
        siblings[i]->m_row = int(i);
    endRemoveRows();
    // Deleted only after endRemoveRows, so that views have let go of their indexes, which point to
    // the nodes, while the nodes still exist.
    destroyBranch(node);
}

void TNodeModel::RemoveChildren(TWebTreeNode *node)
{
    if (node->m_children.empty())
        return;
    beginRemoveRows(IndexOf(node), 0, int(node->m_children.size()) - 1);
    std::vector<TWebTreeNode *> children;
    // Empties the node's list in one step, so the model already reports no children when
    // endRemoveRows tells the views.
    children.swap(node->m_children);
    endRemoveRows();
    for (TWebTreeNode *child : children)
        destroyBranch(child);
}

// Deletes a node and all below it. The caller must have taken the node out of its sibling list
// before, as that list is not touched here.
void TNodeModel::destroyBranch(TWebTreeNode *node)
{
    std::vector<TWebTreeNode *> doomed;
    // Collected before the first delete, since the walk reads the child lists of the nodes.
    // Deleting from a flat list also keeps deep branches from recursing.
    ForEachInBranch(node, [&](TWebTreeNode *n, int) { doomed.push_back(n); });
    for (TWebTreeNode *n : doomed) {
        m_byId.remove(n->m_id);
        // Each node releases only its own instance; its children are in the
        // list themselves.
        n->m_children.clear();
        delete n;
    }
}

// Call it inside a model reset, as it sends no row signals. The next id is left alone, so ids of
// deleted nodes are not given out again.
void TNodeModel::destroyAll()
{
    std::vector<TWebTreeNode *> roots;
    roots.swap(m_roots);
    for (TWebTreeNode *root : roots)
        destroyBranch(root);
    m_byId.clear();
}

void TNodeModel::Clear()
{
    // An empty tree sends no reset.
    if (m_roots.empty())
        return;
    beginResetModel();
    destroyAll();
    endResetModel();
}

// Copies what Restore can rebuild a node from. Saved history, web frame and page marks are not
// part of it.
TNodeRecord TNodeModel::Record(const TWebTreeNode *node) const
{
    TNodeRecord record;
    record.id = node->m_id;
    // 0 stands for a top node, which works because Restore accepts no node with the id 0.
    record.parentId = node->m_parent ? node->m_parent->m_id : 0;
    record.position = node->m_row;
    record.url = node->m_url;
    record.title = node->m_title;
    record.customCaption = node->m_customCaption;
    record.iconIndex = node->m_iconIndex;
    record.unread = node->m_unread;
    record.expanded = node->m_expanded;
    return record;
}

QList<TNodeRecord> TNodeModel::Records() const
{
    QList<TNodeRecord> records;
    records.reserve(m_byId.size());
    ForEachNode([&](TWebTreeNode *node, int) { records.append(Record(node)); });
    return records;
}

// Replaces the whole tree with the one the records describe, in whatever order they come. All
// checks run first, so false means that the present tree is unchanged and no signal was sent.
bool TNodeModel::Restore(const QList<TNodeRecord> &records)
{
    // Checked before anything changes: ids, then parents, then that every
    // record hangs from a root (a cycle hangs from none).
    QHash<quint64, qsizetype> byId;
    byId.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const quint64 id = records.at(i).id;
        if (id == 0 || id > MaxNodeId || byId.contains(id))
            return false;
        byId.insert(id, i);
    }
    // Children of each record (index; roots under -1), sorted by position
    // below, the record's order breaking ties.
    QHash<qsizetype, std::vector<qsizetype>> children;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const quint64 parentId = records.at(i).parentId;
        if (parentId == 0) {
            children[-1].push_back(i);
            continue;
        }
        const auto parent = byId.constFind(parentId);
        // A parent that is not among the records is refused. A record naming itself as parent
        // passes here and fails the count of reached records below.
        if (parent == byId.cend())
            return false;
        children[*parent].push_back(i);
    }
    for (auto &list : children) {
        // Positions only order the siblings and may have gaps or repeats: 5, 9, 9 become rows 0,
        // 1, 2.
        std::stable_sort(list.begin(), list.end(), [&](qsizetype a, qsizetype b) {
            return records.at(a).position < records.at(b).position;
        });
    }
    {
        std::vector<qsizetype> pending;
        const auto roots = children.constFind(-1);
        if (roots != children.cend())
            pending.assign(roots->rbegin(), roots->rend());
        size_t reached = 0;
        // Each record is in one child list, so it is reached once at most. With one root and two
        // records that are each other's parent, 1 of 3 is reached and the records are refused.
        while (!pending.empty()) {
            const qsizetype i = pending.back();
            pending.pop_back();
            ++reached;
            const auto kids = children.constFind(i);
            if (kids != children.cend())
                pending.insert(pending.end(), kids->rbegin(), kids->rend());
        }
        if (reached != size_t(records.size()))
            return false;
    }

    beginResetModel();
    destroyAll();
    quint64 largest = 0;
    m_byId.reserve(records.size());
    // Parents before their children, in the order the walk above found them.
    std::vector<std::pair<qsizetype, TWebTreeNode *>> pending;
    if (const auto roots = children.constFind(-1); roots != children.cend()) {
        // Pushed in reverse, because the stack hands out the last entry first: siblings then come
        // off in their sorted order.
        for (auto it = roots->rbegin(); it != roots->rend(); ++it)
            pending.emplace_back(*it, nullptr);
    }
    while (!pending.empty()) {
        const auto [i, parent] = pending.back();
        pending.pop_back();
        const TNodeRecord &record = records.at(i);
        // Made directly rather than by makeNode, since the node keeps its recorded id.
        auto *node = new TWebTreeNode(this, record.id);
        m_byId.insert(record.id, node);
        largest = std::max(largest, record.id);
        // Taken as recorded, without NodeAddress, which is why findNode also compares the form
        // given.
        node->m_url = record.url;
        node->m_title = record.title;
        node->m_customCaption = record.customCaption;
        node->m_iconIndex = record.iconIndex;
        node->m_unread = record.unread;
        node->m_expanded = record.expanded;
        node->m_parent = parent;
        std::vector<TWebTreeNode *> &siblings = siblingsOf(parent);
        // Siblings arrive in sorted order, so the number already placed is the node's row.
        node->m_row = int(siblings.size());
        siblings.push_back(node);
        if (const auto kids = children.constFind(i); kids != children.cend()) {
            node->m_children.reserve(kids->size());
            for (auto it = kids->rbegin(); it != kids->rend(); ++it)
                pending.emplace_back(*it, node);
        }
    }
    // Does not go back, so ids given out before the restore stay unused: with 50 next, a largest
    // id of 30 leaves 50, and one of 80 makes it 81.
    m_nextId = std::max(m_nextId, largest + 1);
    endResetModel();
    return true;
}
