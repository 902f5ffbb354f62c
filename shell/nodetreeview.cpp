#include "shell/nodetreeview.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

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

QTreeWidgetItem *TNodeTreeView::DraggedItem() const
{
    // A drag that did not start on a press here (started by other means)
    // carries the selected node.
    if (m_dragIndex.isValid())
        return itemFromIndex(m_dragIndex);
    const QList<QTreeWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TNodeTreeView::MarkItem(QTreeWidgetItem *item)
{
    const QModelIndex index = item ? indexFromItem(item) : QModelIndex();
    if (index == m_markedIndex)
        return;
    m_markedIndex = index;
    viewport()->update();
}

void TNodeTreeView::mousePressEvent(QMouseEvent *event)
{
    // A right click only asks for the context menu (the view delivers that
    // request after the press): the selection stays.
    if (event->button() == Qt::RightButton) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && state() != EditingState) {
        m_pressPending = true;
        m_pressIndex = index;
        m_pressPos = event->position();
        m_pressGlobalPos = event->globalPosition();
        m_pressModifiers = event->modifiers();
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    m_pressPending = false;
    QTreeWidget::mousePressEvent(event);
}

void TNodeTreeView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressPending) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    if (!event->buttons().testFlag(Qt::LeftButton)) {
        m_pressPending = false;
        return;
    }
    if ((event->position() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // The pressed node is dragged; nothing is selected or opened for it.
    m_pressPending = false;
    if (!m_pressIndex.isValid())
        return;
    m_dragIndex = m_pressIndex;
    startDrag(Qt::MoveAction);
    m_dragIndex = QPersistentModelIndex();
}

void TNodeTreeView::replayPress()
{
    m_pressPending = false;
    QMouseEvent press(QEvent::MouseButtonPress, m_pressPos, m_pressGlobalPos, Qt::LeftButton, Qt::LeftButton,
                      m_pressModifiers);
    QTreeWidget::mousePressEvent(&press);
}

void TNodeTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    // A click: the view gets its press now, and selects as it does.
    if (m_pressPending && event->button() == Qt::LeftButton)
        replayPress();
    QTreeWidget::mouseReleaseEvent(event);
}

void TNodeTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click was not a drag: the view gets it
    // before the double click, in the order the window system sends them.
    if (m_pressPending)
        replayPress();
    QTreeWidget::mouseDoubleClickEvent(event);
}

void TNodeTreeView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QTreeWidget::drawRow(painter, option, index);
    if (!m_markedIndex.isValid() || index != m_markedIndex)
        return;
    painter->save();
    painter->setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 1, Qt::DashLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

void TNodeTreeView::startDrag(Qt::DropActions)
{
    // The base class would remove the dragged rows itself after a move;
    // here the drop handler moves the node, so the drag's outcome is ignored.
    QModelIndexList indexes;
    if (m_dragIndex.isValid())
        indexes << m_dragIndex;
    else
        indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    QMimeData *data = model()->mimeData(indexes);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    Q_EMIT DragStarted(itemFromIndex(indexes.first()));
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
