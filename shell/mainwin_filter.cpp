// The tree filter: a line above the tree that hides the nodes whose caption
// and address do not contain its text. The tree view stays the one the user
// works in: its rows are hidden, nothing else. So selecting a node, double
// clicking it, its context menu, renaming and dragging act on the node the
// user picks, exactly as in the whole tree, and filtering itself selects,
// opens, renames or moves nothing. Which nodes stay visible is decided by
// TTreeFilter (tree/treefilter.h); this file applies its decisions to the view
// and puts the view back as it was when the filter ends.

#include "shell/mainwin.h"

#include "shell/nodetreeview.h"
#include "tree/treefilter.h"

#include <QAction>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The filter's state for one window: what the view looked like before the
// first text, and what the filter has changed since.
class TTreeFilterView : public QObject
{
public:
    TTreeFilterView(TNodeTreeView *tree, TNodeModel *nodes, QObject *parent)
        : QObject(parent)
        , m_tree(tree)
        , m_nodes(nodes)
    {
        // The tree can change under a filter (a page opens a node, a title
        // arrives, a branch is moved): the new rows are filtered once the
        // change has settled.
        m_refilter.setSingleShot(true);
        m_refilter.setInterval(0);
        connect(&m_refilter, &QTimer::timeout, this, [this] { apply(m_text); });
        connect(nodes, &QAbstractItemModel::rowsInserted, this, [this] {
            m_filter.TreeChanged();
            changedUnderFilter();
        });
        connect(nodes, &QAbstractItemModel::rowsMoved, this, [this] {
            m_filter.TreeChanged();
            changedUnderFilter();
        });
        // A new address is tested at the next key; a new caption filters at
        // once.
        connect(nodes, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                    const bool caption = roles.isEmpty() || roles.contains(Qt::DisplayRole);
                    if (caption || roles.contains(TNodeModel::UrlRole))
                        m_filter.TreeChanged();
                    if (caption)
                        changedUnderFilter();
                });
        connect(nodes, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &parent, int first, int last) { forgetRows(parent, first, last); });
        // Also what the tree does while the window is destroyed: only forget.
        connect(nodes, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            m_filter.Clear();
            m_expandedBefore.clear();
            m_currentBefore = nullptr;
        });
    }

    bool Active() const { return m_active; }

    // Shows the tree filtered by text; an empty text restores the tree.
    void apply(const QString &text)
    {
        m_text = text;
        m_refilter.stop();
        if (text.isEmpty()) {
            restore();
            return;
        }
        if (!m_active) {
            m_active = true;
            m_expandedBefore.clear();
            m_scrollBefore = {m_tree->horizontalScrollBar()->value(), m_tree->verticalScrollBar()->value()};
            m_currentBefore = m_tree->CurrentNode();
        }
        const TTreeFilter::TChanges changes = m_filter.Filter(*m_nodes, text);
        // Hiding and showing rows only marks the view for one relayout, done
        // when the event loop next runs; so does unfolding, once that
        // relayout is marked.
        m_tree->setUpdatesEnabled(false);
        int unfold = 0;
        for (TWebTreeNode *node : changes.Expand)
            unfold += node->Expanded() ? 0 : 1;
        if (unfold > 1)
            postponeLayout();
        for (TWebTreeNode *node : changes.Show)
            m_tree->SetNodeHidden(node, false);
        for (TWebTreeNode *node : changes.Hide)
            m_tree->SetNodeHidden(node, true);
        // The filter's own expansions remember how the node was. What the
        // user or the program expands or collapses meanwhile stays as they
        // left it.
        for (TWebTreeNode *node : changes.Expand) {
            if (node->Expanded())
                continue;
            if (!m_expandedBefore.contains(node))
                m_expandedBefore.insert(node, false);
            m_nodes->SetExpanded(node, true);
        }
        m_tree->setUpdatesEnabled(true);
        m_tree->scrollToTop();
    }

    // Shows every node again, with the expansion and scroll position the tree
    // had before the first text. A node the user picked meanwhile stays
    // selected and is scrolled into view.
    void restore()
    {
        m_refilter.stop();
        if (!m_active)
            return;
        m_active = false;
        m_tree->setUpdatesEnabled(false);
        if (m_expandedBefore.size() > 1)
            postponeLayout();
        for (TWebTreeNode *node : m_filter.Clear())
            m_tree->SetNodeHidden(node, false);
        for (auto it = m_expandedBefore.cbegin(); it != m_expandedBefore.cend(); ++it)
            m_nodes->SetExpanded(it.key(), it.value());
        m_expandedBefore.clear();
        // The scroll bars take their ranges from a layout of the whole tree.
        m_tree->doItemsLayout();
        m_tree->horizontalScrollBar()->setValue(m_scrollBefore.x());
        m_tree->verticalScrollBar()->setValue(m_scrollBefore.y());
        TWebTreeNode *current = m_tree->CurrentNode();
        if (current && current != m_currentBefore)
            m_tree->ScrollToNode(current);
        m_currentBefore = nullptr;
        m_tree->setUpdatesEnabled(true);
    }

private:
    // A view whose layout is already postponed only notes an expansion or a
    // collapse; otherwise it lays the rows out at once, one node at a time,
    // which costs a time that grows with the square of a long chain. A row
    // hidden or shown again as it is postpones the layout.
    void postponeLayout()
    {
        if (m_nodes->RootCount() > 0) {
            TWebTreeNode *first = m_nodes->Root(0);
            m_tree->SetNodeHidden(first, m_tree->NodeHidden(first));
        }
    }

    void changedUnderFilter()
    {
        if (m_active)
            m_refilter.start();
    }

    // Rows leaving the tree, with their branches: nothing about them may be
    // kept.
    void forgetRows(const QModelIndex &parent, int first, int last)
    {
        if (!m_active)
            return;
        for (int row = first; row <= last; ++row) {
            TWebTreeNode *node = m_nodes->NodeOf(m_nodes->index(row, 0, parent));
            if (!node)
                continue;
            m_filter.Forget(node);
            forgetExpansion(node);
        }
    }

    void forgetExpansion(TWebTreeNode *branch)
    {
        if (m_expandedBefore.isEmpty() && !m_currentBefore)
            return;
        TNodeModel::ForEachInBranch(branch, [this](TWebTreeNode *node, int) {
            m_expandedBefore.remove(node);
            if (node == m_currentBefore)
                m_currentBefore = nullptr;
        });
    }

    TNodeTreeView *m_tree;
    TNodeModel *m_nodes;
    TTreeFilter m_filter;
    QString m_text;
    bool m_active = false;
    // Each node the filter expanded, with its state before.
    QHash<TWebTreeNode *, bool> m_expandedBefore;
    QPoint m_scrollBefore;
    // Only compared, never used: it may be gone by the end.
    TWebTreeNode *m_currentBefore = nullptr;
    QTimer m_refilter;
};

namespace {

// Keys of the filter line and of the tree while the line is shown: Esc ends
// the filter, Down and Enter go on into the tree.
class TFilterKeys : public QObject
{
public:
    explicit TFilterKeys(TMainWin *window)
        : QObject(window)
        , m_window(window)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !m_window->edtTreeFilter->isVisible())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_window->edtTreeFilter) {
            switch (key->key()) {
            case Qt::Key_Escape:
                m_window->CloseTreeFilter();
                return true;
            case Qt::Key_Down:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                m_window->TreeView1->setFocus(Qt::TabFocusReason);
                return true;
            default:
                return false;
            }
        }
        // A caption being edited takes its Esc itself (the editor has the
        // focus, and its delegate consumes the key): it never gets here.
        if (watched == m_window->TreeView1 && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            m_window->CloseTreeFilter();
            return true;
        }
        return false;
    }

private:
    TMainWin *m_window;
};

} // namespace

void TMainWin::createTreeFilter()
{
    edtTreeFilter = new QLineEdit(panLeft);
    edtTreeFilter->setObjectName(u"edtTreeFilter"_s);
    edtTreeFilter->setPlaceholderText(u"Filter"_s);
    edtTreeFilter->setClearButtonEnabled(true);
    edtTreeFilter->hide();
    static_cast<QVBoxLayout *>(panLeft->layout())->insertWidget(0, edtTreeFilter);
    m_treeFilter = new TTreeFilterView(TreeView1, Nodes, this);
    connect(edtTreeFilter, &QLineEdit::textChanged, this, &TMainWin::SetTreeFilter);
    auto *keys = new TFilterKeys(this);
    edtTreeFilter->installEventFilter(keys);
    TreeView1->installEventFilter(keys);
}

void TMainWin::aFilterTreeExecute()
{
    // The line belongs to the tree pane: with the pane hidden there is
    // nothing to filter on screen.
    if (!FTreeVisible)
        return;
    edtTreeFilter->show();
    edtTreeFilter->setFocus(Qt::ShortcutFocusReason);
    edtTreeFilter->selectAll();
}

void TMainWin::SetTreeFilter(const QString &text)
{
    if (edtTreeFilter->text() != text) {
        // Comes back here through textChanged.
        edtTreeFilter->setText(text);
        return;
    }
    m_treeFilter->apply(text);
}

void TMainWin::CloseTreeFilter()
{
    const bool hadFocus = edtTreeFilter->hasFocus();
    edtTreeFilter->clear();
    m_treeFilter->restore();
    edtTreeFilter->hide();
    if (hadFocus && FTreeVisible)
        TreeView1->setFocus(Qt::OtherFocusReason);
}

bool TMainWin::TreeFiltered() const { return m_treeFilter->Active(); }
