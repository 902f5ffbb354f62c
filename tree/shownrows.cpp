#include "tree/shownrows.h"

#include "tree/nodemodel.h"
#include "tree/treefilter.h"
#include "tree/webtreenode.h"

#include <algorithm>

TShownRows::TShownRows(QObject *parent)
    : QAbstractListModel(parent)
{
}

TShownRows::~TShownRows() = default;

void TShownRows::SetSource(TNodeModel *nodes)
{
    m_filter = nullptr;
    m_nodes = nodes;
    attach(nodes);
}

void TShownRows::SetSource(TTreeFilterModel *filter)
{
    m_filter = filter;
    m_nodes = filter ? filter->Nodes() : nullptr;
    attach(filter);
}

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
            m_rows.clear();
            changed();
        });
        connect(source, &QAbstractItemModel::modelReset, this, [this] {
            rebuild();
            endResetModel();
        });
        // Nothing the sources do announces a layout change; taken as a reset.
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { beginResetModel(); });
        connect(source, &QAbstractItemModel::layoutChanged, this, [this] {
            rebuild();
            endResetModel();
        });
        rebuild();
    }
    endResetModel();
}

QModelIndex TShownRows::sourceIndex(const TWebTreeNode *node) const
{
    if (!node)
        return {};
    return m_filter ? m_filter->IndexOf(node) : m_nodes->IndexOf(node);
}

TWebTreeNode *TShownRows::sourceNode(const QModelIndex &index) const
{
    return m_filter ? m_filter->NodeOf(index) : m_nodes->NodeOf(index);
}

bool TShownRows::expandedInSource(const TWebTreeNode *node) const
{
    // The filtered tree is shown whole.
    return m_filter || node->Expanded();
}

bool TShownRows::childrenShown(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return true;
    const TWebTreeNode *node = sourceNode(parent);
    return node && expandedInSource(node) && RowOf(node) >= 0;
}

void TShownRows::changed() { m_lookupValid = false; }

void TShownRows::renumberFrom(size_t from)
{
    // The rows from here on moved: a table by id is brought up to date for
    // them alone, so a change near the end (a new node at the edge of the
    // tree) costs what follows it. A removed row's entry is left behind; a
    // look-up checks the node it finds.
    if (!m_lookupValid || m_rowById.empty()) {
        changed();
        return;
    }
    for (size_t i = from; i < m_rows.size(); ++i) {
        const size_t id = size_t(m_rows[i].id);
        if (id >= m_rowById.size())
            m_rowById.resize(id + 1, -1);
        m_rowById[id] = int(i);
    }
}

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
        if (node->Id() < m_rowById.size())
            row = m_rowById[size_t(node->Id())];
    } else {
        row = m_rowByNode.value(node, -1);
    }
    return row >= 0 && size_t(row) < m_rows.size() && m_rows[size_t(row)].node == node ? row : -1;
}

QModelIndex TShownRows::IndexOf(const TWebTreeNode *node) const
{
    const int row = RowOf(node);
    return row < 0 ? QModelIndex() : index(row, 0);
}

TWebTreeNode *TShownRows::NodeOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.row() >= int(m_rows.size()))
        return nullptr;
    return m_rows[size_t(index.row())].node;
}

bool TShownRows::HasChildren(int row) const
{
    const TWebTreeNode *node = NodeAt(row);
    return m_filter ? m_filter->rowCount(m_filter->IndexOf(node)) > 0 : node->ChildCount() > 0;
}

int TShownRows::ParentRow(int row) const
{
    const int depth = Depth(row);
    while (--row >= 0 && m_rows[size_t(row)].depth >= depth) {
    }
    return row;
}

int TShownRows::PositionInSet(int row) const { return sourceIndex(NodeAt(row)).row() + 1; }

int TShownRows::SetSize(int row) const { return m_source->rowCount(sourceIndex(NodeAt(row)).parent()); }

int TShownRows::branchEnd(int row) const
{
    const int depth = m_rows[size_t(row)].depth;
    size_t end = size_t(row) + 1;
    while (end < m_rows.size() && m_rows[end].depth > depth)
        ++end;
    return int(end);
}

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
        const QModelIndex child = m_source->index(level.next++, 0, level.parent);
        TWebTreeNode *node = sourceNode(child);
        const int childDepth = level.depth;
        out.push_back({node, childDepth, node ? node->Id() : 0});
        if (node && expandedInSource(node)) {
            const int count = m_source->rowCount(child);
            if (count > 0)
                stack.push_back({child, 0, count - 1, childDepth + 1});
        }
    }
}

void TShownRows::rebuild()
{
    m_rows.clear();
    changed();
    if (!m_source)
        return;
    const int count = m_source->rowCount();
    if (count > 0)
        collect({}, 0, count - 1, 0, m_rows);
}

void TShownRows::insertShown(int at, std::vector<TShown> &rows)
{
    if (rows.empty())
        return;
    beginInsertRows({}, at, at + int(rows.size()) - 1);
    m_rows.insert(m_rows.begin() + at, rows.begin(), rows.end());
    renumberFrom(size_t(at));
    endInsertRows();
}

void TShownRows::removeShown(int first, int last)
{
    if (last < first)
        return;
    beginRemoveRows({}, first, last);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    renumberFrom(size_t(first));
    endRemoveRows();
}

void TShownRows::parentChanged(const QModelIndex &parent)
{
    const int row = RowOf(sourceNode(parent));
    if (row < 0)
        return;
    const QModelIndex shown = index(row, 0);
    Q_EMIT dataChanged(shown, shown, {HasChildrenRole, ShownExpandedRole});
}

void TShownRows::sourceInserted(const QModelIndex &parent, int first, int last)
{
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
    if (at < 0)
        at = parentRow < 0 ? int(m_rows.size()) : branchEnd(parentRow);
    std::vector<TShown> rows;
    collect(parent, first, last, depth, rows);
    insertShown(at, rows);
    if (parent.isValid() && m_source->rowCount(parent) == last - first + 1)
        parentChanged(parent);
}

void TShownRows::sourceAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    if (!childrenShown(parent))
        return;
    const int from = RowOf(sourceNode(m_source->index(first, 0, parent)));
    const int lastRow = RowOf(sourceNode(m_source->index(last, 0, parent)));
    if (from < 0 || lastRow < 0)
        return;
    removeShown(from, branchEnd(lastRow) - 1);
}

void TShownRows::sourceRemoved(const QModelIndex &parent)
{
    // A node left without children loses its arrow.
    if (parent.isValid() && m_source->rowCount(parent) == 0)
        parentChanged(parent);
}

void TShownRows::sourceAboutToBeMoved(const QModelIndex &parent, int first, int last,
                                      const QModelIndex &destination, int destinationRow)
{
    m_move = TMove::None;
    m_moving.clear();
    for (int row = first; row <= last; ++row)
        m_moving.push_back(sourceNode(m_source->index(row, 0, parent)));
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
    if (move == TMove::Rows) {
        const int first = m_moveFirst;
        const int last = m_moveLast;
        const int to = m_moveTo;
        const int delta = m_moveDepth - m_rows[size_t(first)].depth;
        for (int row = first; row <= last; ++row)
            m_rows[size_t(row)].depth += delta;
        if (to < first || to > last + 1) {
            auto begin = m_rows.begin();
            if (to < first)
                std::rotate(begin + to, begin + first, begin + last + 1);
            else
                std::rotate(begin + first, begin + last + 1, begin + to);
            changed();
            endMoveRows();
        } else if (delta != 0) {
            Q_EMIT dataChanged(index(first, 0), index(last, 0));
        }
    } else if (move == TMove::In && !moved.empty()) {
        const int first = moved.front()->Row();
        sourceInserted(sourceIndex(moved.front()->ParentNode()), first, first + int(moved.size()) - 1);
    }
    parentChanged(parent);
    parentChanged(destination);
}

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
    const bool expansion = !m_filter && (roles.isEmpty() || roles.contains(TNodeModel::ExpandedRole));
    for (int r = first.row(); r <= last.row(); ++r) {
        const int row = RowOf(sourceNode(first.siblingAtRow(r)));
        if (row < 0)
            continue;
        if (expansion)
            followExpansion(row);
        QList<int> shownRoles = roles;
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
    return createIndex(row, 0);
}

int TShownRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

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
        return text;
    }
    default:
        return m_nodes->data(m_nodes->IndexOf(node), role);
    }
}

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
        m_rowFlags = m_nodes->flags(m_nodes->IndexOf(node)) | Qt::ItemNeverHasChildren;
        m_rowFlagsKnown = true;
    }
    return m_rowFlags;
}
