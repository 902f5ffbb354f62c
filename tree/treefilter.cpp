#include "tree/treefilter.h"

#include "tree/nodemodel.h"

#include <algorithm>

bool NodeMatchesFilter(const TWebTreeNode *node, const QString &text) { return TFilterText(text).Matches(node); }

TFilterText::TFilterText(const QString &text)
    : m_matcher(text, Qt::CaseInsensitive)
{
    for (QChar ch : text)
        m_ascii = m_ascii && ch.unicode() < 0x80;
    m_folded = m_ascii ? text.toLower() : text;
}

bool TFilterText::FoundIn(QStringView haystack) const
{
    if (!m_ascii)
        return m_matcher.indexIn(haystack) >= 0;
    const qsizetype length = m_folded.size();
    if (length == 0)
        return true;
    const char16_t *needle = QStringView(m_folded).utf16();
    const char16_t *hay = haystack.utf16();
    const qsizetype last = haystack.size() - length;
    const auto lower = [](char16_t ch) -> char16_t { return ch >= u'A' && ch <= u'Z' ? ch | 0x20 : ch; };
    for (qsizetype i = 0; i <= last; ++i) {
        const char16_t ch = hay[i];
        // Some letters outside ASCII fold onto ASCII ones (the Kelvin sign
        // onto k): such a text takes the general search.
        if (ch >= 0x80)
            return m_matcher.indexIn(haystack) >= 0;
        if (lower(ch) != needle[0])
            continue;
        qsizetype j = 1;
        while (j < length && lower(hay[i + j]) == needle[j])
            ++j;
        if (j == length)
            return true;
    }
    // The tail that cannot hold the text may still hold such a letter.
    for (qsizetype i = std::max<qsizetype>(0, last + 1); i < haystack.size(); ++i) {
        if (hay[i] >= 0x80)
            return m_matcher.indexIn(haystack) >= 0;
    }
    return false;
}

bool TFilterText::Matches(const TWebTreeNode *node) const
{
    return FoundIn(node->Caption()) || FoundIn(node->URL());
}

TTreeFilterModel::TTreeFilterModel(TNodeModel *nodes, QObject *parent)
    : QAbstractItemModel(parent)
    , m_nodes(nodes)
{
    connect(nodes, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TTreeFilterModel::nodesLeaving);
    connect(nodes, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        m_entries.clear();
        if (m_text.isEmpty())
            return;
        std::vector<TWebTreeNode *> arrived;
        for (int row = first; row <= last; ++row)
            arrived.push_back(m_nodes->NodeOf(m_nodes->index(row, 0, parent)));
        branchesArrived(arrived);
    });
    // A move takes the rows out where they were and puts the matching ones
    // in where they are now.
    connect(nodes, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                m_moving.clear();
                for (int row = first; row <= last; ++row)
                    m_moving.push_back(m_nodes->NodeOf(m_nodes->index(row, 0, parent)));
                nodesLeaving(parent, first, last);
            });
    connect(nodes, &QAbstractItemModel::rowsMoved, this, [this] {
        std::vector<TWebTreeNode *> moved;
        moved.swap(m_moving);
        m_entries.clear();
        if (!m_text.isEmpty())
            branchesArrived(moved);
    });
    connect(nodes, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &first, const QModelIndex &last, const QList<int> &roles) {
                for (int row = first.row(); row <= last.row(); ++row)
                    nodeChanged(first.siblingAtRow(row), roles);
            });
    connect(nodes, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        beginResetModel();
        clearRows();
        m_entries.clear();
    });
    connect(nodes, &QAbstractItemModel::modelReset, this, [this] {
        if (!m_text.isEmpty())
            decide(m_text);
        endResetModel();
    });
}

TTreeFilterModel::~TTreeFilterModel() = default;

void TTreeFilterModel::SetText(const QString &text)
{
    beginResetModel();
    clearRows();
    m_text = text;
    m_filterText = TFilterText(text);
    if (text.isEmpty())
        m_entries.clear();
    else
        decide(text);
    endResetModel();
}

void TTreeFilterModel::clearRows()
{
    m_top.clear();
    m_rows.clear();
    m_store.clear();
}

void TTreeFilterModel::decide(const QString &text)
{
    if (m_entries.empty()) {
        // One walk in the tree's order, with a stack of its own: a browsing
        // history can be a chain far deeper than the call stack allows.
        m_entries.reserve(size_t(m_nodes->NodeCount()));
        std::vector<std::pair<TWebTreeNode *, int>> pending;
        for (int i = m_nodes->RootCount() - 1; i >= 0; --i)
            pending.emplace_back(m_nodes->Root(i), -1);
        while (!pending.empty()) {
            auto [node, parent] = pending.back();
            pending.pop_back();
            const int index = int(m_entries.size());
            m_entries.push_back({node, parent, m_filterText.Matches(node), false});
            for (int i = node->ChildCount() - 1; i >= 0; --i)
                pending.emplace_back(node->ChildNode(i), index);
        }
    } else {
        // Typing on only narrows: a node that did not contain the shorter
        // text cannot contain the longer one.
        const bool narrower = text.contains(m_entriesText, Qt::CaseInsensitive);
        for (TEntry &entry : m_entries) {
            if (entry.match || !narrower)
                entry.match = m_filterText.Matches(entry.node);
            entry.visible = false;
        }
    }
    m_entriesText = text;
    // Children come after their parents: going backwards, each node has
    // heard from all of its children before it tells its parent.
    size_t shown = 0;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        it->visible = it->visible || it->match;
        if (it->visible) {
            ++shown;
            if (it->parent >= 0)
                m_entries[size_t(it->parent)].visible = true;
        }
    }
    // The rows, parents before their children; each entry's row is found
    // through its parent's, which came before it.
    m_rows.reserve(qsizetype(shown));
    std::vector<TRow *> rowOf(m_entries.size(), nullptr);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const TEntry &entry = m_entries[i];
        if (!entry.visible)
            continue;
        TRow *parent = entry.parent >= 0 ? rowOf[size_t(entry.parent)] : nullptr;
        std::vector<TRow *> &siblings = childrenOf(parent);
        TRow *row = &m_store.emplace_back(TRow{entry.node, parent, int(siblings.size()), entry.match, {}});
        siblings.push_back(row);
        rowOf[i] = row;
        m_rows.insert(entry.node, row);
    }
}

TWebTreeNode *TTreeFilterModel::NodeOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<TRow *>(index.internalPointer())->node;
}

QModelIndex TTreeFilterModel::IndexOf(const TWebTreeNode *node) const { return indexOfRow(m_rows.value(node)); }

QModelIndex TTreeFilterModel::indexOfRow(const TRow *row) const
{
    return row ? createIndex(row->row, 0, const_cast<TRow *>(row)) : QModelIndex();
}

QModelIndex TTreeFilterModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const std::vector<TRow *> &siblings =
            parent.isValid() ? static_cast<TRow *>(parent.internalPointer())->children : m_top;
    if (row >= int(siblings.size()))
        return {};
    return createIndex(row, 0, siblings[size_t(row)]);
}

QModelIndex TTreeFilterModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return indexOfRow(static_cast<TRow *>(child.internalPointer())->parent);
}

int TTreeFilterModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_top.size());
    if (parent.column() != 0)
        return 0;
    return int(static_cast<TRow *>(parent.internalPointer())->children.size());
}

int TTreeFilterModel::columnCount(const QModelIndex &) const { return 1; }

bool TTreeFilterModel::hasChildren(const QModelIndex &parent) const { return rowCount(parent) > 0; }

QVariant TTreeFilterModel::data(const QModelIndex &index, int role) const
{
    const TWebTreeNode *node = NodeOf(index);
    return node ? m_nodes->data(m_nodes->IndexOf(node), role) : QVariant();
}

bool TTreeFilterModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const TWebTreeNode *node = NodeOf(index);
    return node && m_nodes->setData(m_nodes->IndexOf(node), value, role);
}

Qt::ItemFlags TTreeFilterModel::flags(const QModelIndex &index) const
{
    const TWebTreeNode *node = NodeOf(index);
    Qt::ItemFlags flags = m_nodes->flags(node ? m_nodes->IndexOf(node) : QModelIndex());
    // A view expanding the whole filtered tree in one pass keeps a
    // persistent index for every row that may have children: a row without
    // any now takes none. (A row that gets one later is expanded by itself.)
    if (node && static_cast<TRow *>(index.internalPointer())->children.empty())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

void TTreeFilterModel::showNode(TWebTreeNode *node)
{
    if (TRow *row = m_rows.value(node)) {
        row->match = true;
        return;
    }
    // The ancestors without a row, the topmost last.
    std::vector<TWebTreeNode *> missing{node};
    TWebTreeNode *up = node->ParentNode();
    for (; up && !m_rows.contains(up); up = up->ParentNode())
        missing.push_back(up);
    TRow *parent = m_rows.value(up);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        TWebTreeNode *item = *it;
        std::vector<TRow *> &siblings = childrenOf(parent);
        // The shown children of a node keep their order in the tree.
        const auto at = std::lower_bound(siblings.begin(), siblings.end(), item->Row(),
                                         [](const TRow *row, int r) { return row->node->Row() < r; });
        const int position = int(at - siblings.begin());
        beginInsertRows(indexOfRow(parent), position, position);
        TRow *row = &m_store.emplace_back(TRow{item, parent, position, item == node || m_filterText.Matches(item), {}});
        siblings.insert(siblings.begin() + position, row);
        for (size_t i = size_t(position) + 1; i < siblings.size(); ++i)
            siblings[i]->row = int(i);
        m_rows.insert(item, row);
        endInsertRows();
        parent = row;
    }
}

void TTreeFilterModel::removeRow(TRow *row)
{
    TRow *parent = row->parent;
    std::vector<TRow *> &siblings = childrenOf(parent);
    beginRemoveRows(indexOfRow(parent), row->row, row->row);
    siblings.erase(siblings.begin() + row->row);
    for (size_t i = size_t(row->row); i < siblings.size(); ++i)
        siblings[i]->row = int(i);
    std::vector<TRow *> pending{row};
    while (!pending.empty()) {
        TRow *gone = pending.back();
        pending.pop_back();
        m_rows.remove(gone->node);
        pending.insert(pending.end(), gone->children.begin(), gone->children.end());
        gone->children.clear();
        gone->node = nullptr;
    }
    endRemoveRows();
}

void TTreeFilterModel::pruneFrom(TRow *row)
{
    while (row && !row->match && row->children.empty()) {
        TRow *parent = row->parent;
        removeRow(row);
        row = parent;
    }
}

void TTreeFilterModel::nodesLeaving(const QModelIndex &parent, int first, int last)
{
    // The walk kept for typing on would point at the nodes.
    m_entries.clear();
    if (m_rows.isEmpty())
        return;
    for (int r = last; r >= first; --r) {
        if (TRow *row = m_rows.value(m_nodes->NodeOf(m_nodes->index(r, 0, parent)))) {
            TRow *up = row->parent;
            removeRow(row);
            pruneFrom(up);
        }
    }
}

void TTreeFilterModel::branchesArrived(const std::vector<TWebTreeNode *> &nodes)
{
    for (TWebTreeNode *branch : nodes) {
        TNodeModel::ForEachInBranch(branch, [this](TWebTreeNode *node, int) {
            if (m_filterText.Matches(node))
                showNode(node);
        });
    }
}

void TTreeFilterModel::nodeChanged(const QModelIndex &index, const QList<int> &roles)
{
    TWebTreeNode *node = m_nodes->NodeOf(index);
    if (!node)
        return;
    const bool tested = roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(TNodeModel::UrlRole);
    if (tested)
        m_entries.clear();
    TRow *row = m_rows.value(node);
    if (m_text.isEmpty() || !tested) {
        if (row) {
            const QModelIndex shown = indexOfRow(row);
            Q_EMIT dataChanged(shown, shown, roles);
        }
        return;
    }
    const bool match = m_filterText.Matches(node);
    if (!row) {
        if (match)
            showNode(node);
        return;
    }
    row->match = match;
    const QModelIndex shown = indexOfRow(row);
    Q_EMIT dataChanged(shown, shown, roles);
    pruneFrom(row);
}
