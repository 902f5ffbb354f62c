#include "shell/nodetreeview.h"

#include "tree/nodemodel.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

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
        if (!m_syncing)
            if (TWebTreeNode *node = NodeOf(index))
                m_nodes->SetExpanded(node, true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (!m_syncing)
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
        if (parent.isValid() && isExpanded(parent) && !isRowHidden(parent.row(), parent.parent())
            && visualRect(parent).isValid()) {
            m_folded = parent;
            showExpansion(parent, false);
        }
    });
    connect(model, &QAbstractItemModel::modelReset, this, &TNodeTreeView::expandFlagged);
    expandFlagged();
}

void TNodeTreeView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QTreeView::rowsInserted(parent, start, end);
    if (m_folded.isValid() && m_folded == parent) {
        const QModelIndex folded = m_folded;
        m_folded = QPersistentModelIndex();
        showExpansion(folded, true);
    }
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

TWebTreeNode *TNodeTreeView::NodeOf(const QModelIndex &index) const { return m_nodes ? m_nodes->NodeOf(index) : nullptr; }

QModelIndex TNodeTreeView::IndexOf(const TWebTreeNode *node) const
{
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

bool TNodeTreeView::NodeHidden(const TWebTreeNode *node) const
{
    const QModelIndex index = IndexOf(node);
    return isRowHidden(index.row(), index.parent());
}

void TNodeTreeView::SetNodeHidden(const TWebTreeNode *node, bool hidden)
{
    const QModelIndex index = IndexOf(node);
    setRowHidden(index.row(), index.parent(), hidden);
}

void TNodeTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    Q_EMIT currentNodeChanged();
}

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
