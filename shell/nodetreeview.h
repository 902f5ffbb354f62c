#pragma once

#include <QTreeView>

#include <functional>

class TNodeModel;
class TWebTreeNode;

// The window's tree view over its TNodeModel. Its expansion follows each
// node's expanded flag both ways: the flag expands or collapses the row, and
// the user's expanding or collapsing sets the flag.
//
// Drag and drop stays inside the tree and is decided by its owner. A drag
// carries the selected node; while it moves, DragOver tells whether the node
// under the pointer (none over empty space) may take it, and DragDrop
// performs the drop. The view never moves or removes rows of its own accord.
class TNodeTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit TNodeTreeView(QWidget *parent = nullptr);

    void SetNodeModel(TNodeModel *model);
    TNodeModel *NodeModel() const { return m_nodes; }

    std::function<bool(QObject *source, TWebTreeNode *target)> DragOver;
    std::function<void(QObject *source, TWebTreeNode *target)> DragDrop;

    // Whether a caption is being edited in place.
    bool Editing() const { return state() == QAbstractItemView::EditingState; }

    // Nodes as the view shows them.
    TWebTreeNode *NodeOf(const QModelIndex &index) const;
    QModelIndex IndexOf(const TWebTreeNode *node) const;
    // The node on the row at this point of the viewport, or none.
    TWebTreeNode *NodeAt(const QPoint &pos) const;
    TWebTreeNode *CurrentNode() const;
    // Makes node the current and selected one (none clears both).
    void SetCurrentNode(TWebTreeNode *node);
    TWebTreeNode *SelectedNode() const;
    QRect NodeRect(const TWebTreeNode *node) const;
    void ScrollToNode(const TWebTreeNode *node);
    void EditNode(const TWebTreeNode *node);
    // Whether the row of node is hidden (not whether an ancestor is folded).
    bool NodeHidden(const TWebTreeNode *node) const;
    void SetNodeHidden(const TWebTreeNode *node, bool hidden);

    // The node a drop at this point of the viewport lands on, or none.
    TWebTreeNode *DropTargetAt(const QPoint &pos) const { return NodeAt(pos); }

Q_SIGNALS:
    // The current node changed (also to none).
    void currentNodeChanged();

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Expands or collapses a row without writing the flag back.
    void showExpansion(const QModelIndex &index, bool expanded);
    void expandFlagged();

    TNodeModel *m_nodes = nullptr;
    bool m_syncing = false;
    // A shown, expanded node folded while rows are inserted below it.
    QPersistentModelIndex m_folded;
};
