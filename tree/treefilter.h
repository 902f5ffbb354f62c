#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QString>
#include <QStringMatcher>

#include <deque>
#include <vector>

class TNodeModel;
class TWebTreeNode;

// Whether a node's caption or address contains the text, ignoring case. An
// empty text is contained in everything.
bool NodeMatchesFilter(const TWebTreeNode *node, const QString &text);

// A text to find in captions and addresses, ignoring case. Texts of plain
// ASCII, the usual case, are compared by hand, which is several times faster
// than a general case-insensitive search.
class TFilterText
{
public:
    explicit TFilterText(const QString &text = QString());
    bool FoundIn(QStringView haystack) const;
    bool Matches(const TWebTreeNode *node) const;

private:
    QString m_folded; // lower case when m_ascii
    bool m_ascii = true;
    QStringMatcher m_matcher;
};

// The tree as a filter text leaves it: the nodes whose caption or address
// contains the text, and their ancestors, in the tree's shape and order. An
// item model of its own over a TNodeModel, holding only those rows, so that a
// view of it costs what the matches cost, not what the tree costs; with an
// empty text it has no rows. Its rows are the model's nodes: data, flags and
// setData go to the node model.
//
// It follows the node model as it changes: a node added or renamed that
// matches appears with its ancestors, a node removed or moved away takes its
// row along, and an ancestor left without a match below it goes too. It
// never changes a node.
class TTreeFilterModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit TTreeFilterModel(TNodeModel *nodes, QObject *parent = nullptr);
    ~TTreeFilterModel() override;

    // Shows the tree as text leaves it, in one reset; an empty text empties
    // the model.
    void SetText(const QString &text);
    const QString &Text() const { return m_text; }
    TNodeModel *Nodes() const { return m_nodes; }

    TWebTreeNode *NodeOf(const QModelIndex &index) const;
    // The node's row, or none when the node is not shown.
    QModelIndex IndexOf(const TWebTreeNode *node) const;
    // How many nodes are shown.
    int NodesShown() const { return int(m_rows.size()); }

    // QAbstractItemModel.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

private:
    struct TRow
    {
        TWebTreeNode *node;
        TRow *parent; // none at the top level
        int row;
        bool match;
        std::vector<TRow *> children;
    };
    // One node of the tree as the last walk found it.
    struct TEntry
    {
        TWebTreeNode *node;
        int parent; // index of the parent's entry, -1 at the top level
        bool match;
        bool visible;
    };

    QModelIndex indexOfRow(const TRow *row) const;
    std::vector<TRow *> &childrenOf(TRow *row) { return row ? row->children : m_top; }
    void decide(const QString &text);
    void clearRows();
    // Adds the node's row, and its ancestors' rows it lacks.
    void showNode(TWebTreeNode *node);
    // Takes the row out with the rows below it.
    void removeRow(TRow *row);
    // Takes out the row and its ancestors, up to the first that matches or
    // keeps a row below it.
    void pruneFrom(TRow *row);
    void nodesLeaving(const QModelIndex &parent, int first, int last);
    void branchesArrived(const std::vector<TWebTreeNode *> &nodes);
    void nodeChanged(const QModelIndex &index, const QList<int> &roles);

    TNodeModel *m_nodes;
    QString m_text;
    TFilterText m_filterText;
    // The last walk, parents before their children, kept while the tree
    // stays as it was: typing on tests only the nodes that matched before.
    std::vector<TEntry> m_entries;
    QString m_entriesText;
    std::deque<TRow> m_store;
    std::vector<TRow *> m_top;
    QHash<const TWebTreeNode *, TRow *> m_rows;
    // The nodes of a move under way, taken out on rowsAboutToBeMoved.
    std::vector<TWebTreeNode *> m_moving;
};
