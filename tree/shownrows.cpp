/*
 * Flattens the page tree into a list of the rows a view shows: m_rows holds each shown node in
 * tree order, with its depth. The source model's signals drive it. Rows go out in the about-to
 * handlers, while the old places still hold, and come in once the source has changed. Without a
 * filter a node's children appear when it is expanded; with one, the filter decides which nodes
 * have rows. RowOf maps a node back to its row through a look-up built on demand, so each change
 * of m_rows has to be followed by changed() or renumberFrom() before anything asks for a row.
 */
#include "tree/shownrows.h"

#include "base/plaintext.h"
#include "tree/nodemodel.h"
#include "tree/treefilter.h"
#include "tree/webtreenode.h"

#include <algorithm>

using namespace Qt::StringLiterals;

TShownRows::TShownRows(QObject *parent)
    : QAbstractListModel(parent)
{
}

TShownRows::~TShownRows() = default;

// Both pointers are set before attach, whose rebuild reads nodes through m_nodes and asks m_filter
// which of them to show.
void TShownRows::SetSource(TNodeModel *nodes, TTreeFilter *filter)
{
    m_filter = filter;
    m_nodes = nodes;
    attach(nodes);
}

// A new text can show or hide rows anywhere, so the list is replaced in one reset, with the filter
// changed inside it. Without a filter nothing happens.
void TShownRows::SetFilterText(const QString &typed)
{
    if (!m_filter)
        return;
    beginResetModel();
    m_filter->SetText(typed);
    rebuild();
    endResetModel();
}

// The old source is disconnected first, or its signals would go on changing rows that belong to
// the new one. What was remembered of it (flags, look-up, a half-done move) is dropped too. A null
// source leaves an empty list.
void TShownRows::attach(QAbstractItemModel *source)
{
    beginResetModel();
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_rows.clear();
    m_rowFlagsKnown = false;
    m_move = TMove::None;
    m_moving.clear();
    changed();
    if (source) {
        connect(source, &QAbstractItemModel::rowsInserted, this, &TShownRows::sourceInserted);
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TShownRows::sourceAboutToBeRemoved);
        connect(source, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &parent) { sourceRemoved(parent); });
        connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, &TShownRows::sourceAboutToBeMoved);
        connect(source, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &parent, int, int, const QModelIndex &destination) {
                    sourceMoved(parent, destination);
                });
        connect(source, &QAbstractItemModel::dataChanged, this, &TShownRows::sourceDataChanged);
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            beginResetModel();
            // The rows point at nodes the reset may destroy, so they go before it happens;
            // modelReset builds them again and closes the reset opened here.
            m_rows.clear();
            changed();
            if (m_filter)
                m_filter->Forget();
        });
        connect(source, &QAbstractItemModel::modelReset, this, [this] {
            if (m_filter)
                m_filter->Refresh();
            rebuild();
            endResetModel();
        });
        // Nothing the node model does announces a layout change; taken as a
        // reset.
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
            beginResetModel();
            if (m_filter)
                m_filter->Forget();
        });
        connect(source, &QAbstractItemModel::layoutChanged, this, [this] {
            if (m_filter)
                m_filter->Refresh();
            rebuild();
            endResetModel();
        });
        rebuild();
    }
    endResetModel();
}

// No node gives the invalid index, which the source model reads as its root level; callers pass a
// root node's missing parent straight in.
QModelIndex TShownRows::sourceIndex(const TWebTreeNode *node) const
{
    if (!node)
        return {};
    return m_nodes->IndexOf(node);
}

TWebTreeNode *TShownRows::sourceNode(const QModelIndex &index) const { return m_nodes->NodeOf(index); }

// Says only whether the node lets its children appear, not whether it has a row itself;
// childrenShown checks both.
bool TShownRows::expandedInSource(const TWebTreeNode *node) const
{
    // The filtered tree is shown whole.
    return m_filter ? m_filter->Shows(node) : node->Expanded();
}

// An expanded node inside a collapsed one has no row, so its children are not shown either: the
// expanded state alone is not enough. The root level is always shown.
bool TShownRows::childrenShown(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return true;
    const TWebTreeNode *node = sourceNode(parent);
    return node && expandedInSource(node) && RowOf(node) >= 0;
}

// Only marks the look-up stale. The next RowOf rebuilds it, so several changes in a row cost one
// pass.
void TShownRows::changed() { m_lookupValid = false; }

void TShownRows::renumberFrom(size_t from)
{
    // The rows from here on moved: a table by id is brought up to date for
    // them alone, so a change near the end (a new node at the edge of the
    // tree) costs what follows it. A removed row's entry is left behind; a
    // look-up checks the node it finds.
    if (!m_lookupValid || m_rowById.empty()) {
        // No table by id is in use, so there is nothing to patch; the next look-up starts afresh.
        changed();
        return;
    }
    for (size_t i = from; i < m_rows.size(); ++i) {
        const size_t id = size_t(m_rows[i].id);
        // A node made after the table was built has an id beyond its end. With next id 11 the
        // table has entries 0 to 10; node 11 grows it to 12. Ids skipped on the way get -1, no
        // row.
        if (id >= m_rowById.size())
            m_rowById.resize(id + 1, -1);
        m_rowById[id] = int(i);
    }
}

// Returns -1 for no node and for a node without a row. The node must still exist, since its id is
// read.
int TShownRows::RowOf(const TWebTreeNode *node) const
{
    if (!node || !m_nodes)
        return -1;
    if (!m_lookupValid) {
        // Ids are counted from 1 and never reused: while the tree holds most
        // of the ids ever given, a table by id is one pass of plain stores.
        const quint64 limit = m_nodes->NextId();
        m_rowByNode.clear();
        m_rowById.clear();
        // With 1000 rows the table is used while the next id is at most 4 * 1000 + 4096 = 8096;
        // above that a hash by node saves the memory. Ids start at 1, so the table has at least
        // one entry once built: an empty m_rowById means the hash is in use.
        if (limit <= 4 * quint64(m_rows.size()) + 4096) {
            m_rowById.assign(size_t(limit), -1);
            for (size_t i = 0; i < m_rows.size(); ++i)
                m_rowById[size_t(m_rows[i].id)] = int(i);
        } else {
            m_rowByNode.reserve(qsizetype(m_rows.size()));
            for (size_t i = 0; i < m_rows.size(); ++i)
                m_rowByNode.insert(m_rows[i].node, int(i));
        }
        m_lookupValid = true;
    }
    int row = -1;
    if (!m_rowById.empty()) {
        // An id past the end belongs to a node the table has never held, so it has no row.
        if (node->Id() < m_rowById.size())
            row = m_rowById[size_t(node->Id())];
    } else {
        row = m_rowByNode.value(node, -1);
    }
    // The table may keep entries of removed rows. If node 7 was in row 5 and was taken out, row 5
    // now holds another node or lies past the end; comparing the node turns the old entry into -1.
    return row >= 0 && size_t(row) < m_rows.size() && m_rows[size_t(row)].node == node ? row : -1;
}

QModelIndex TShownRows::IndexOf(const TWebTreeNode *node) const
{
    const int row = RowOf(node);
    return row < 0 ? QModelIndex() : index(row, 0);
}

TWebTreeNode *TShownRows::NodeOf(const QModelIndex &index) const
{
    // Refuses indexes of another model, such as the source's own, and those kept from a time when
    // the list was longer.
    if (!index.isValid() || index.model() != this || index.row() >= int(m_rows.size()))
        return nullptr;
    return m_rows[size_t(index.row())].node;
}

// Unfiltered, the node's own child count answers, so a collapsed node still offers to expand.
bool TShownRows::HasChildren(int row) const
{
    // Every shown child of a filtered row is a row below it.
    return m_filter ? ShowsChildren(row) : NodeAt(row)->ChildCount() > 0;
}

// Rows are in tree order, so the nearest row above with a smaller depth is the parent. With depths
// 0, 1, 2, 1, row 3 passes rows 2 and 1 and stops at row 0. A root row runs off the top and gives
// -1.
int TShownRows::ParentRow(int row) const
{
    const int depth = Depth(row);
    while (--row >= 0 && m_rows[size_t(row)].depth >= depth) {
    }
    return row;
}

int TShownRows::PositionInSet(int row) const
{
    if (!m_filter)
        return NodeAt(row)->Row() + 1;
    // Among the rows shown beside it.
    int position = 1;
    const int depth = Depth(row);
    // Deeper rows on the way up belong to earlier siblings' branches and are passed without
    // counting. With depths 0, 1, 2, 1, row 3 passes row 2, counts row 1, stops at row 0 and is
    // number 2.
    for (int up = row - 1; up >= 0 && Depth(up) >= depth; --up)
        position += Depth(up) == depth;
    return position;
}

int TShownRows::SetSize(int row) const
{
    if (!m_filter)
        return m_source->rowCount(sourceIndex(NodeAt(row)).parent());
    const int parent = ParentRow(row);
    int size = 0;
    const int depth = Depth(row);
    // A root row's parent is -1, so the count then starts at row 0. The first row shallower than
    // the set ends it.
    for (int next = parent + 1; next < int(m_rows.size()) && Depth(next) >= depth; ++next)
        size += Depth(next) == depth;
    return size;
}

// One past the last row of the branch, so that callers can insert there or remove up to the row
// before it. With depths 0, 1, 2, 1, 0 the branch of row 1 ends at 3 and that of row 0 at 4.
int TShownRows::branchEnd(int row) const
{
    const int depth = m_rows[size_t(row)].depth;
    size_t end = size_t(row) + 1;
    while (end < m_rows.size() && m_rows[end].depth > depth)
        ++end;
    return int(end);
}

// Appends the shown rows for the source children first to last, both included, and for what is
// shown below them, each node before its children. The stack stands in for recursion, since a
// branch may be a chain of any depth.
void TShownRows::collect(const QModelIndex &parent, int first, int last, int depth, std::vector<TShown> &out) const
{
    // Each entry: a parent whose children are being collected, the next
    // child and the last, and the children's depth.
    struct TLevel
    {
        QModelIndex parent;
        int next;
        int last;
        int depth;
    };
    std::vector<TLevel> stack{{parent, first, last, depth}};
    while (!stack.empty()) {
        TLevel &level = stack.back();
        if (level.next > level.last) {
            stack.pop_back();
            continue;
        }
        // Steps to the next child before a push can move the stack's entries; level is not used
        // after the push.
        const QModelIndex child = m_source->index(level.next++, 0, level.parent);
        TWebTreeNode *node = sourceNode(child);
        // A node the filter leaves out takes its whole branch with it, so a found node appears
        // only when the filter shows its ancestors as well.
        if (m_filter && !m_filter->Shows(node))
            continue;
        const int childDepth = level.depth;
        // The id is kept beside the node, so the table can be filled from the rows alone.
        out.push_back({node, childDepth, node ? node->Id() : 0});
        if (node && expandedInSource(node)) {
            const int count = m_source->rowCount(child);
            if (count > 0)
                stack.push_back({child, 0, count - 1, childDepth + 1});
        }
    }
}

// Announces nothing itself: every caller has a model reset open around it.
void TShownRows::rebuild()
{
    m_rows.clear();
    changed();
    if (!m_source)
        return;
    const int count = m_source->rowCount();
    if (count > 0 && !(m_filter && m_filter->IsEmpty()))
        collect({}, 0, count - 1, 0, m_rows);
}

// The look-up is brought up to date before endInsertRows, because listeners to that signal may ask
// for rows at once. An empty set is left unannounced, as it has no valid range.
void TShownRows::insertShown(int at, std::vector<TShown> &rows)
{
    if (rows.empty())
        return;
    beginInsertRows({}, at, at + int(rows.size()) - 1);
    m_rows.insert(m_rows.begin() + at, rows.begin(), rows.end());
    renumberFrom(size_t(at));
    endInsertRows();
}

// Both ends are included; last below first means there is nothing to remove, as for a node with no
// rows under it.
void TShownRows::removeShown(int first, int last)
{
    if (last < first)
        return;
    beginRemoveRows({}, first, last);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    renumberFrom(size_t(first));
    endRemoveRows();
}

// Tells views that the two answers depending on a node's children may have changed. A parent
// without a row has nothing to tell.
void TShownRows::parentChanged(const QModelIndex &parent)
{
    const int row = RowOf(sourceNode(parent));
    if (row < 0)
        return;
    const QModelIndex shown = index(row, 0);
    Q_EMIT dataChanged(shown, shown, {HasChildrenRole, ShownExpandedRole});
}

void TShownRows::showFound(TWebTreeNode *node)
{
    if (RowOf(node) >= 0)
        return;
    // The topmost of the node and its ancestors that has no row yet: its
    // row goes in with every shown row below it.
    TWebTreeNode *top = node;
    // If A has a row but its child B and B's child C have none, finding C climbs to B: collecting
    // B then brings C in as well. Inserting C alone would leave it without its parent's row.
    while (top->ParentNode() && RowOf(top->ParentNode()) < 0)
        top = top->ParentNode();
    TWebTreeNode *parent = top->ParentNode();
    const int parentRow = parent ? RowOf(parent) : -1;
    const int depth = parent ? Depth(parentRow) + 1 : 0;
    // Before the next sibling that has a row, else after the parent's
    // branch.
    int at = -1;
    const int siblings = parent ? parent->ChildCount() : m_nodes->RootCount();
    // Siblings the filter hides have no row and are passed over.
    for (int next = top->Row() + 1; next < siblings && at < 0; ++next)
        at = RowOf(parent ? parent->ChildNode(next) : m_nodes->Root(next));
    if (at < 0)
        at = parent ? branchEnd(parentRow) : int(m_rows.size());
    std::vector<TShown> rows;
    collect(sourceIndex(parent), top->Row(), top->Row(), depth, rows);
    insertShown(at, rows);
    if (parent)
        parentChanged(sourceIndex(parent));
}

// Each ancestor is asked after the node below it has gone. The climb ends at the first one that
// stays, and that one may just have lost its last shown child, so it is told.
void TShownRows::hideUnfound(TWebTreeNode *node)
{
    // Up from the node, each that is neither found nor above a shown row.
    TWebTreeNode *up = node;
    for (; up && m_filter->Hide(up); up = up->ParentNode()) {
        const int row = RowOf(up);
        if (row >= 0)
            removeShown(row, branchEnd(row) - 1);
    }
    if (up)
        parentChanged(sourceIndex(up));
}

void TShownRows::filteredArrived(const std::vector<TWebTreeNode *> &branches)
{
    // Every branch is told first: a row that goes in shows every shown row
    // below it.
    for (TWebTreeNode *branch : branches)
        m_filter->BranchArrived(branch);
    // The first branch can bring in a parent that had no row, and with it the other shown
    // branches; showFound returns at once for those.
    for (TWebTreeNode *branch : branches) {
        if (m_filter->Shows(branch))
            showFound(branch);
    }
}

// Going from the last branch to the first, each removal renumbers only the rows after it, not the
// branches still to go. Ancestors left with nothing below them are not touched here; hideUnfound
// takes them.
void TShownRows::filteredLeaving(const std::vector<TWebTreeNode *> &branches)
{
    for (auto it = branches.rbegin(); it != branches.rend(); ++it) {
        const int row = RowOf(*it);
        if (row >= 0)
            removeShown(row, branchEnd(row) - 1);
        m_filter->BranchLeaving(*it);
    }
}

// Nodes rather than indexes are kept, since a move changes row numbers and parents but not the
// nodes themselves.
std::vector<TWebTreeNode *> TShownRows::sourceNodes(const QModelIndex &parent, int first, int last) const
{
    std::vector<TWebTreeNode *> nodes;
    for (int row = first; row <= last; ++row)
        nodes.push_back(sourceNode(m_source->index(row, 0, parent)));
    return nodes;
}

// Called once the new nodes are in the tree, and also by sourceMoved for nodes arriving from a
// hidden place.
void TShownRows::sourceInserted(const QModelIndex &parent, int first, int last)
{
    if (m_filter) {
        filteredArrived(sourceNodes(parent, first, last));
        return;
    }
    int parentRow = -1;
    int depth = 0;
    if (parent.isValid()) {
        const TWebTreeNode *node = sourceNode(parent);
        parentRow = RowOf(node);
        if (parentRow < 0)
            return;
        depth = Depth(parentRow) + 1;
        // A node that had no children gets its arrow.
        const bool first_children = m_source->rowCount(parent) == last - first + 1;
        if (!expandedInSource(node)) {
            if (first_children)
                parentChanged(parent);
            return;
        }
    }
    // The rows go before the next sibling's, else after the parent's branch.
    int at = -1;
    if (last + 1 < m_source->rowCount(parent))
        at = RowOf(sourceNode(m_source->index(last + 1, 0, parent)));
    // With the parent in row 4 and its branch in rows 5 to 7, children appended at the end go in
    // at row 8. At the root level they go to the end of the list.
    if (at < 0)
        at = parentRow < 0 ? int(m_rows.size()) : branchEnd(parentRow);
    std::vector<TShown> rows;
    collect(parent, first, last, depth, rows);
    insertShown(at, rows);
    // Told after the insertion, so that a view asking whether the parent shows children finds
    // their rows in place.
    if (parent.isValid() && m_source->rowCount(parent) == last - first + 1)
        parentChanged(parent);
}

// The rows go while the nodes still exist: afterwards they would point at destroyed nodes, and
// RowOf could no longer read their ids.
void TShownRows::sourceAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    if (m_filter) {
        filteredLeaving(sourceNodes(parent, first, last));
        return;
    }
    if (!childrenShown(parent))
        return;
    const int from = RowOf(sourceNode(m_source->index(first, 0, parent)));
    const int lastRow = RowOf(sourceNode(m_source->index(last, 0, parent)));
    if (from < 0 || lastRow < 0)
        return;
    // Siblings and their branches lie together in the list, so one range from the first sibling's
    // row to the end of the last one's branch covers them all.
    removeShown(from, branchEnd(lastRow) - 1);
}

void TShownRows::sourceRemoved(const QModelIndex &parent)
{
    // An ancestor left with nothing found below it goes.
    if (m_filter) {
        if (parent.isValid())
            hideUnfound(sourceNode(parent));
        return;
    }
    // A node left without children loses its arrow.
    if (parent.isValid() && m_source->rowCount(parent) == 0)
        parentChanged(parent);
}

// Decides the whole move from the old layout and leaves the rest to sourceMoved. From hidden to
// shown becomes an insertion later; from shown to hidden is finished here as a removal; between
// two shown places the rows themselves move; between two hidden ones nothing in the list changes.
void TShownRows::sourceAboutToBeMoved(const QModelIndex &parent, int first, int last,
                                      const QModelIndex &destination, int destinationRow)
{
    m_move = TMove::None;
    m_moving = sourceNodes(parent, first, last);
    if (m_filter) {
        // Out where the rows were, in again where they go.
        m_move = TMove::Filtered;
        filteredLeaving(m_moving);
        if (parent.isValid())
            hideUnfound(sourceNode(parent));
        return;
    }
    const bool fromShown = childrenShown(parent);
    const bool toShown = childrenShown(destination);
    if (!fromShown) {
        if (toShown)
            m_move = TMove::In;
        return;
    }
    m_moveFirst = RowOf(m_moving.front());
    m_moveLast = branchEnd(RowOf(m_moving.back())) - 1;
    if (!toShown) {
        // m_hiding is raised around this removal because the nodes live on and only lose their
        // rows. followExpansion does the same for a collapse, while sourceAboutToBeRemoved, whose
        // nodes are leaving the tree, does not.
        m_hiding = true;
        removeShown(m_moveFirst, m_moveLast);
        m_hiding = false;
        return;
    }
    // Where the rows go, counted before the move: before the row that will
    // follow them, else after the destination's branch.
    int to = -1;
    int toDepth = 0;
    if (destinationRow < m_source->rowCount(destination))
        to = RowOf(sourceNode(m_source->index(destinationRow, 0, destination)));
    if (destination.isValid()) {
        const int destinationAt = RowOf(sourceNode(destination));
        toDepth = Depth(destinationAt) + 1;
        if (to < 0)
            to = branchEnd(destinationAt);
    } else if (to < 0) {
        to = int(m_rows.size());
    }
    m_moveTo = to;
    m_moveDepth = toDepth;
    m_move = TMove::Rows;
    // Rows that stay where they are in the list only change their depth.
    if (to < m_moveFirst || to > m_moveLast + 1)
        beginMoveRows({}, m_moveFirst, m_moveLast, {}, to);
}

void TShownRows::sourceMoved(const QModelIndex &parent, const QModelIndex &destination)
{
    const TMove move = m_move;
    m_move = TMove::None;
    std::vector<TWebTreeNode *> moved;
    moved.swap(m_moving);
    if (move == TMove::Filtered) {
        filteredArrived(moved);
        return;
    }
    if (move == TMove::Rows) {
        const int first = m_moveFirst;
        const int last = m_moveLast;
        const int to = m_moveTo;
        // The whole branch shifts by what its top row shifts: depths 1, 2, 2 moved to depth 3
        // become 3, 4, 4.
        const int delta = m_moveDepth - m_rows[size_t(first)].depth;
        for (int row = first; row <= last; ++row)
            m_rows[size_t(row)].depth += delta;
        // This must be the same test as the one before beginMoveRows, or the begin and end calls
        // would not pair up.
        if (to < first || to > last + 1) {
            // The target was counted before the move, as beginMoveRows wants it. In a b c d e,
            // moving rows 1 to 2 to 5 rotates the range 1 to 5 and gives a d e b c; moving rows 3
            // to 4 up to 1 gives the same.
            auto begin = m_rows.begin();
            if (to < first)
                std::rotate(begin + to, begin + first, begin + last + 1);
            else
                std::rotate(begin + first, begin + last + 1, begin + to);
            // Rows on both sides of the moved ones have new numbers, so the look-up is dropped as
            // a whole, before endMoveRows lets listeners ask.
            changed();
            endMoveRows();
        } else if (delta != 0) {
            // No roles are named, so views read the rows afresh, indentation and spoken level
            // included.
            Q_EMIT dataChanged(index(first, 0), index(last, 0));
        }
    } else if (move == TMove::In && !moved.empty()) {
        const int first = moved.front()->Row();
        // The nodes now stand side by side under their new parent, so they are handled as freshly
        // inserted ones.
        sourceInserted(sourceIndex(moved.front()->ParentNode()), first, first + int(moved.size()) - 1);
    }
    // The old parent may have lost its last child and the new one gained its first.
    parentChanged(parent);
    parentChanged(destination);
}

// Compares what the list shows with what the source wants, so a call when nothing changed does
// nothing. An expanded node without children counts as showing none.
void TShownRows::followExpansion(int row)
{
    TWebTreeNode *node = NodeAt(row);
    const bool shown = ShowsChildren(row);
    const QModelIndex source = sourceIndex(node);
    const int count = m_source->rowCount(source);
    const bool wanted = expandedInSource(node) && count > 0;
    if (wanted && !shown) {
        std::vector<TShown> rows;
        collect(source, 0, count - 1, Depth(row) + 1, rows);
        insertShown(row + 1, rows);
    } else if (!wanted && shown) {
        m_hiding = true;
        removeShown(row + 1, branchEnd(row) - 1);
        m_hiding = false;
    }
}

void TShownRows::sourceDataChanged(const QModelIndex &first, const QModelIndex &last, const QList<int> &roles)
{
    if (!first.isValid())
        return;
    // An empty role list means that anything may have changed. Under a filter the expanded state
    // does not decide what is shown, so it is not followed.
    const bool expansion = !m_filter && (roles.isEmpty() || roles.contains(TNodeModel::ExpandedRole));
    const bool tested = m_filter && (roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(TNodeModel::UrlRole));
    for (int r = first.row(); r <= last.row(); ++r) {
        TWebTreeNode *node = sourceNode(first.siblingAtRow(r));
        if (tested && node) {
            // Renamed into the filter, or out of it.
            if (m_filter->Retest(node))
                showFound(node);
            else if (!m_filter->Found(node))
                hideUnfound(node);
        }
        // Looked up only now, because the test above may have added or removed this row.
        // followExpansion changes only rows below it, so the number holds to the end of the step.
        const int row = RowOf(node);
        if (row < 0)
            continue;
        if (expansion)
            followExpansion(row);
        QList<int> shownRoles = roles;
        // Views of this list follow its own role for the expanded state, not the source's. An
        // empty list already covers it.
        if (expansion && !roles.isEmpty())
            shownRoles << ShownExpandedRole;
        const QModelIndex shown = index(row, 0);
        Q_EMIT dataChanged(shown, shown, shownRoles);
    }
}

QModelIndex TShownRows::index(int row, int column, const QModelIndex &parent) const
{
    // A view asks for every row's index each time it lays the list out.
    if (parent.isValid() || column != 0 || row < 0 || size_t(row) >= m_rows.size())
        return {};
    // The index carries only the row number; NodeOf finds the node from it.
    return createIndex(row, 0);
}

int TShownRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Answers what depends on the list or the filter, and passes the other roles on to the node model.
QVariant TShownRows::data(const QModelIndex &index, int role) const
{
    const TWebTreeNode *node = NodeOf(index);
    if (!node)
        return {};
    const int row = index.row();
    switch (role) {
    case DepthRole:
        return Depth(row);
    case HasChildrenRole:
        return HasChildren(row);
    case ShownExpandedRole:
        return ShowsChildren(row);
    case Qt::AccessibleDescriptionRole: {
        // A flat list tells a screen reader nothing of the tree's shape.
        QString text = tr("level %1, %2 of %3").arg(Depth(row) + 1).arg(PositionInSet(row)).arg(SetSize(row));
        if (HasChildren(row))
            text += ShowsChildren(row) ? tr(", expanded") : tr(", collapsed");
        // What a sighted user reads in the row's tooltip.
        if (const QString why = m_filter ? m_filter->Why(node) : QString(); !why.isEmpty())
            text += tr(", found in its page: %1").arg(PlainSnippet(why));
        return text;
    }
    case Qt::ToolTipRole: {
        const QString why = m_filter ? m_filter->Why(node) : QString();
        if (why.isEmpty())
            return m_nodes->data(m_nodes->IndexOf(node), role);
        // Rich text, so that the words found stand out: everything that came
        // from pages is escaped first.
        QString marked = why.toHtmlEscaped();
        // The marks become tags only after the escaping, which would otherwise turn the tags into
        // visible text.
        marked.replace(SnippetMarkStart, u"<b>"_s);
        marked.replace(SnippetMarkEnd, u"</b>"_s);
        return QString(PlainToolTip(node->ToolTipText()) + u"<p>"_s + marked + u"</p>"_s);
    }
    case WhyRole:
        return m_filter ? m_filter->Why(node) : QString();
    default:
        return m_nodes->data(m_nodes->IndexOf(node), role);
    }
}

// Announces nothing here: a change made in the node model comes back through sourceDataChanged.
bool TShownRows::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const TWebTreeNode *node = NodeOf(index);
    return node && m_nodes->setData(m_nodes->IndexOf(node), value, role);
}

Qt::ItemFlags TShownRows::flags(const QModelIndex &index) const
{
    const TWebTreeNode *node = NodeOf(index);
    if (!node)
        return m_nodes ? m_nodes->flags({}) : Qt::ItemFlags();
    // The node model gives every node the same flags.
    if (!m_rowFlagsKnown) {
        // Asked once per source and kept until attach drops it. Views need not look for children
        // in a flat list, hence the added flag.
        m_rowFlags = m_nodes->flags(m_nodes->IndexOf(node)) | Qt::ItemNeverHasChildren;
        m_rowFlagsKnown = true;
    }
    return m_rowFlags;
}
