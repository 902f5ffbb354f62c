#pragma once

#include <QPersistentModelIndex>
#include <QTreeWidget>

#include <functional>

// The window's tree view: a QTreeWidget whose drag and drop stays inside the
// tree and is decided by its owner. A drag carries the node it started on
// (DraggedItem); while it moves, DragOver tells whether the node under the
// pointer (none over empty space) may take it, and DragDrop performs the
// drop. The view never moves or removes rows of its own accord.
//
// Only a plain left click, released, selects a node: a right click leaves the
// selection (and the page on screen) alone and only asks for the context
// menu, and pressing on a node to drag it moves it without selecting it.
// MarkItem frames the node a context menu belongs to while it is open.
class TNodeTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TNodeTreeView(QWidget *parent = nullptr);

    std::function<bool(QObject *source, QTreeWidgetItem *target)> DragOver;
    std::function<void(QObject *source, QTreeWidgetItem *target)> DragDrop;

    // Whether a caption is being edited in place.
    bool Editing() const { return state() == QAbstractItemView::EditingState; }

    // The node a drop at this point of the viewport lands on, or none.
    QTreeWidgetItem *DropTargetAt(const QPoint &pos) const;
    // The node being dragged: the one the drag started on, else the
    // selected one; none without either.
    QTreeWidgetItem *DraggedItem() const;

    // Frames the node (none: no node) until it is unmarked.
    void MarkItem(QTreeWidgetItem *item);
    void UnmarkItem() { MarkItem(nullptr); }
    QTreeWidgetItem *MarkedItem() const { return itemFromIndex(m_markedIndex); }

Q_SIGNALS:
    // A drag of the node begins.
    void DragStarted(QTreeWidgetItem *item);

protected:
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
