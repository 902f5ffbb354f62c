#pragma once

#include <QPersistentModelIndex>
#include <QTreeView>

#include <functional>

class TNodeModel;
class TTreeFilterModel;
Q_MOC_INCLUDE("tree/webtreenode.h")
class TWebTreeNode;

// The window's tree view over its TNodeModel. Its expansion follows each
// node's expanded flag both ways: the flag expands or collapses the row, and
// the user's expanding or collapsing sets the flag.
//
// Drag and drop stays inside the tree and is decided by its owner. A drag
// carries the node it started on (DraggedNode); while it moves, DragOver
// tells whether the node under the pointer (none over empty space) may take
// it, and DragDrop performs the drop. The view never moves or removes rows of
// its own accord.
//
// Only a plain left click, released, selects a node: a right click leaves the
// selection (and the page on screen) alone and only asks for the context
// menu, and pressing on a node to drag it moves it without selecting it.
// MarkNode frames the node a context menu belongs to while it is open.
//
// Shown over a TTreeFilterModel (SetFilterModel) it shows the filtered tree
// instead: every row expanded, rows added later too, and nothing it expands
// or collapses reaches the nodes' flags.
class TNodeTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit TNodeTreeView(QWidget *parent = nullptr);

    void SetNodeModel(TNodeModel *model);
    TNodeModel *NodeModel() const { return m_nodes; }
    void SetFilterModel(TTreeFilterModel *model);
    TTreeFilterModel *FilterModel() const { return m_filter; }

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

    // The node a drop at this point of the viewport lands on, or none.
    TWebTreeNode *DropTargetAt(const QPoint &pos) const { return NodeAt(pos); }
    // The node being dragged: the one the drag started on, else the
    // selected one; none without either.
    TWebTreeNode *DraggedNode() const;

    // Frames the node (none: no node) until it is unmarked.
    void MarkNode(const TWebTreeNode *node);
    void UnmarkNode() { MarkNode(nullptr); }
    TWebTreeNode *MarkedNode() const { return NodeOf(m_markedIndex); }

Q_SIGNALS:
    // The current node changed (also to none).
    void currentNodeChanged();
    // A drag of the node begins.
    void DragStarted(TWebTreeNode *node);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Expands or collapses a row without writing the flag back.
    void showExpansion(const QModelIndex &index, bool expanded);
    void expandFlagged();
    void expandFiltered();
    // Whether the node is expanded and its row laid out: folding it takes
    // its rows out of the view's layout, unfolding lays out only them.
    bool foldable(const QModelIndex &index);
    void afterRemove(const QModelIndex &parent, int start, int end);

    TNodeModel *m_nodes = nullptr;
    TTreeFilterModel *m_filter = nullptr;
    bool m_syncing = false;
    // A shown, expanded node folded while rows are inserted below it or
    // removed from below it.
    QPersistentModelIndex m_folded;
    QPersistentModelIndex m_foldedForRemove;

    // Hands a waiting press to the view.
    void replayPress();
    // A left press on a node waits: released in place it is a click and is
    // handed to the view then; moved far enough it starts a drag.
    bool m_pressPending = false;
    QPersistentModelIndex m_pressIndex;
    QPointF m_pressPos;
    QPointF m_pressGlobalPos;
    Qt::KeyboardModifiers m_pressModifiers;
    QPersistentModelIndex m_dragIndex;
    QPersistentModelIndex m_markedIndex;
};
