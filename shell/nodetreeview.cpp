#include "shell/nodetreeview.h"

#include "tree/nodemodel.h"
#include "tree/treefilter.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#if QT_CONFIG(accessibility)
#include <QAccessible>
#endif

TNodeTreeView::TNodeTreeView(QWidget *parent)
    : QTreeView(parent)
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

    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (!m_syncing && !m_filter)
            if (TWebTreeNode *node = NodeOf(index))
                m_nodes->SetExpanded(node, true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (!m_syncing && !m_filter)
            if (TWebTreeNode *node = NodeOf(index))
                m_nodes->SetExpanded(node, false);
    });
}

void TNodeTreeView::SetNodeModel(TNodeModel *model)
{
    if (m_nodes)
        disconnect(m_nodes, nullptr, this, nullptr);
    m_nodes = model;
    setModel(model);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &first, const QModelIndex &, const QList<int> &roles) {
                if (roles.contains(TNodeModel::ExpandedRole))
                    if (TWebTreeNode *node = m_nodes->NodeOf(first))
                        showExpansion(IndexOf(node), node->Expanded());
            });
    // The view relays out every shown row when a row is inserted under an
    // expanded node, but only that node's rows when it is expanded again:
    // such a node is folded around the insert.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex &parent) {
        if (foldable(parent)) {
            m_folded = parent;
            showExpansion(parent, false);
        }
    });
    // The view lays out every shown row after any removal. Removing rows
    // below a folded node changes nothing it has laid out: the node is
    // folded around the removal, and the view told of the removal only
    // after that (its own handler is the one that lays out everything).
    // (By signal: the address of the view's own slot taken here need not be
    // the one the view connected.)
    disconnect(model, SIGNAL(rowsRemoved(QModelIndex, int, int)), this, nullptr);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TNodeTreeView::afterRemove);
    connect(model, &QAbstractItemModel::modelReset, this, &TNodeTreeView::expandFlagged);
    expandFlagged();
}

void TNodeTreeView::SetFilterModel(TTreeFilterModel *model)
{
    m_filter = model;
    m_nodes = model->Nodes();
    setModel(model);
    // The filtered tree is small, or as large as the tree is when nearly
    // every node matches: one recursive layout expands it all, without a
    // signal for each row it expands.
    connect(model, &QAbstractItemModel::modelReset, this, &TNodeTreeView::expandFiltered);
    expandFiltered();
}

void TNodeTreeView::expandFiltered()
{
    const QSignalBlocker quiet(this);
    expandAll();
}

void TNodeTreeView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QTreeView::rowsInserted(parent, start, end);
    if (m_filter) {
        // A row added to the filtered tree comes with each of its ancestors
        // added before it.
        if (parent.isValid() && !isExpanded(parent))
            expand(parent);
        return;
    }
    if (m_folded.isValid() && m_folded == parent) {
        const QModelIndex folded = m_folded;
        m_folded = QPersistentModelIndex();
        showExpansion(folded, true);
    }
}

bool TNodeTreeView::foldable(const QModelIndex &index)
{
    // A row deep enough to be indented past the column's width has no
    // visual rectangle, but a height once laid out.
    return index.isValid() && isExpanded(index) && !isRowHidden(index.row(), index.parent()) && rowHeight(index) > 0;
}

void TNodeTreeView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // A node that loses its last child must lose its branch mark, which
    // only a full layout redraws.
    if (m_filter || !foldable(parent) || model()->rowCount(parent) <= end - start + 1) {
        QTreeView::rowsAboutToBeRemoved(parent, start, end);
        return;
    }
    showExpansion(parent, false);
    m_foldedForRemove = parent;
    // The current node and editors leave the rows; the rows the view has
    // laid out stay as they are.
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void TNodeTreeView::afterRemove(const QModelIndex &parent, int start, int end)
{
    if (!m_foldedForRemove.isValid() || m_foldedForRemove != parent) {
        m_foldedForRemove = QPersistentModelIndex();
        rowsRemoved(parent, start, end);
        return;
    }
    m_foldedForRemove = QPersistentModelIndex();
    // What the view does after every removal besides its layout.
    if (isVisible())
        updateEditorGeometries();
    setState(NoState);
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::RowsRemoved);
        event.setFirstRow(start);
        event.setLastRow(end);
        QAccessible::updateAccessibility(&event);
    }
#endif
    showExpansion(parent, true);
}

void TNodeTreeView::showExpansion(const QModelIndex &index, bool expanded)
{
    if (!index.isValid() || isExpanded(index) == expanded)
        return;
    m_syncing = true;
    setExpanded(index, expanded);
    m_syncing = false;
}

void TNodeTreeView::expandFlagged()
{
    // After a reset the view lays its rows out later, once: expanding before
    // that only notes the row.
    m_nodes->ForEachNode([this](TWebTreeNode *node, int) {
        if (node->Expanded())
            showExpansion(IndexOf(node), true);
    });
}

TWebTreeNode *TNodeTreeView::NodeOf(const QModelIndex &index) const
{
    if (m_filter)
        return m_filter->NodeOf(index);
    return m_nodes ? m_nodes->NodeOf(index) : nullptr;
}

QModelIndex TNodeTreeView::IndexOf(const TWebTreeNode *node) const
{
    if (m_filter)
        return m_filter->IndexOf(node);
    return m_nodes ? m_nodes->IndexOf(node) : QModelIndex();
}

TWebTreeNode *TNodeTreeView::NodeAt(const QPoint &pos) const { return NodeOf(indexAt(pos)); }

TWebTreeNode *TNodeTreeView::CurrentNode() const { return NodeOf(currentIndex()); }

void TNodeTreeView::SetCurrentNode(TWebTreeNode *node)
{
    if (!node) {
        selectionModel()->clear();
        return;
    }
    selectionModel()->setCurrentIndex(IndexOf(node), QItemSelectionModel::ClearAndSelect);
}

TWebTreeNode *TNodeTreeView::SelectedNode() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? nullptr : NodeOf(selected.first());
}

QRect TNodeTreeView::NodeRect(const TWebTreeNode *node) const { return visualRect(IndexOf(node)); }

void TNodeTreeView::ScrollToNode(const TWebTreeNode *node) { scrollTo(IndexOf(node)); }

void TNodeTreeView::EditNode(const TWebTreeNode *node) { edit(IndexOf(node)); }

void TNodeTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    Q_EMIT currentNodeChanged();
}

TWebTreeNode *TNodeTreeView::DraggedNode() const
{
    // A drag that did not start on a press here (started by other means)
    // carries the selected node.
    if (m_dragIndex.isValid())
        return NodeOf(m_dragIndex);
    return SelectedNode();
}

void TNodeTreeView::MarkNode(const TWebTreeNode *node)
{
    const QModelIndex index = node ? IndexOf(node) : QModelIndex();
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
    QTreeView::mousePressEvent(event);
}

void TNodeTreeView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressPending) {
        QTreeView::mouseMoveEvent(event);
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
    QTreeView::mousePressEvent(&press);
}

void TNodeTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    // A click: the view gets its press now, and selects as it does.
    if (m_pressPending && event->button() == Qt::LeftButton)
        replayPress();
    QTreeView::mouseReleaseEvent(event);
}

void TNodeTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click was not a drag: the view gets it
    // before the double click, in the order the window system sends them.
    if (m_pressPending)
        replayPress();
    QTreeView::mouseDoubleClickEvent(event);
}

void TNodeTreeView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QTreeView::drawRow(painter, option, index);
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
    Q_EMIT DragStarted(NodeOf(indexes.first()));
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void TNodeTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    QTreeView::dragEnterEvent(event);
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
    QTreeView::dragMoveEvent(event);
    TWebTreeNode *target = DropTargetAt(event->position().toPoint());
    if (DragOver && DragOver(event->source(), target)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TNodeTreeView::dropEvent(QDropEvent *event)
{
    TWebTreeNode *target = DropTargetAt(event->position().toPoint());
    QObject *source = event->source();
    const bool accepted = DragOver && DragOver(source, target);
    // Ends the drag state and clears the drop mark, as leaving the view does.
    QDragLeaveEvent leave;
    QTreeView::dragLeaveEvent(&leave);
    if (!accepted) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    if (DragDrop)
        DragDrop(source, target);
}
