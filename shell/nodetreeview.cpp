#include "shell/nodetreeview.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

TNodeTreeView::TNodeTreeView(QWidget *parent)
    : QTreeWidget(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // A drop lands on a node, never between two: the view marks the whole
    // node under the pointer.
    setDragDropOverwriteMode(true);
    setDropIndicatorShown(true);
    setDefaultDropAction(Qt::MoveAction);
}

QTreeWidgetItem *TNodeTreeView::DropTargetAt(const QPoint &pos) const { return itemAt(pos); }

void TNodeTreeView::startDrag(Qt::DropActions)
{
    // The base class would remove the dragged rows itself after a move;
    // here the drop handler moves the node, so the drag's outcome is ignored.
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    QMimeData *data = model()->mimeData(indexes);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void TNodeTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    QTreeWidget::dragEnterEvent(event);
    // Only a node of this tree may be dragged in; each position is judged
    // as the drag moves.
    if (event->source() == this) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TNodeTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    // The base class scrolls, expands on hover and marks the node under the
    // pointer; whether the drop is allowed is decided here.
    QTreeWidget::dragMoveEvent(event);
    QTreeWidgetItem *target = DropTargetAt(event->position().toPoint());
    if (DragOver && DragOver(event->source(), target)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TNodeTreeView::dropEvent(QDropEvent *event)
{
    QTreeWidgetItem *target = DropTargetAt(event->position().toPoint());
    QObject *source = event->source();
    const bool accepted = DragOver && DragOver(source, target);
    // Ends the drag state and clears the drop mark, as leaving the view does.
    QDragLeaveEvent leave;
    QTreeWidget::dragLeaveEvent(&leave);
    if (!accepted) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    if (DragDrop)
        DragDrop(source, target);
}
