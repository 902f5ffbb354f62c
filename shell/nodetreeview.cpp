#include "shell/nodetreeview.h"

#include "shell/nodetreeaccessible.h"
#include "tree/nodemodel.h"
#include "tree/shownrows.h"
#include "tree/treefilter.h"

#include <QAccessible>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>


TNodeTreeView::TNodeTreeView(QWidget *parent)
    : QListView(parent)
    , m_shown(new TShownRows(this))
    , m_indentation(style()->pixelMetric(QStyle::PM_TreeViewIndentation, nullptr, this))
{
    TNodeTreeAccessible::Install();
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // A drop lands on a node, never between two: the view marks the whole
    // node under the pointer.
    setDragDropOverwriteMode(true);
    setDropIndicatorShown(true);
    setDefaultDropAction(Qt::MoveAction);
    // The rows are a list: the view indents them and draws their arrows
    // itself, from each row's depth, and handles expansion itself. Every row
    // is one line: the list's layout after a change asks no row for its
    // size, and scrolling by pixels finds a row's place without a pass over
    // the rows.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setModel(m_shown);
    connect(m_shown, &QAbstractItemModel::rowsRemoved, this, [this] {
        // The current row was hidden: the selection model has moved on to
        // a neighbour, which nobody picked.
        if (m_hiddenCurrent && currentIndex().isValid())
            setCurrentQuietly({});
    });
    connect(m_shown, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_hiddenCurrent || !m_nodes)
            return;
        const QModelIndex shown = IndexOf(m_nodes->NodeById(m_hiddenCurrent));
        if (shown.isValid())
            setCurrentQuietly(shown);
    });
    connect(m_shown, &QAbstractItemModel::modelReset, this, [this] { m_hiddenCurrent = 0; });
    connect(m_shown, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &first, const QModelIndex &last, const QList<int> &roles) {
                // A row folded or unfolded, or one that got or lost its
                // children, tells a screen reader.
                if (!QAccessible::isActive() || !roles.contains(TShownRows::ShownExpandedRole))
                    return;
                QAccessible::State changed;
                changed.expandable = true;
                changed.expanded = true;
                changed.collapsed = true;
                for (int row = first.row(); row <= last.row(); ++row) {
                    QAccessibleStateChangeEvent event(this, changed);
                    event.setChild(row);
                    QAccessible::updateAccessibility(&event);
                }
            });
}

void TNodeTreeView::setIndentation(int width)
{
    if (width == m_indentation)
        return;
    m_indentation = width;
    updateEditorGeometries();
    viewport()->update();
}

void TNodeTreeView::setCurrentQuietly(const QModelIndex &index)
{
    const quint64 hidden = m_hiddenCurrent;
    m_quiet = true;
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clear();
    m_quiet = false;
    m_hiddenCurrent = index.isValid() ? 0 : hidden;
}

void TNodeTreeView::SetNodeModel(TNodeModel *model)
{
    m_hiddenCurrent = 0;
    m_filter = nullptr;
    m_nodes = model;
    m_shown->SetSource(model);
}

void TNodeTreeView::SetFilterModel(TTreeFilterModel *model)
{
    m_hiddenCurrent = 0;
    m_filter = model;
    m_nodes = model ? model->Nodes() : nullptr;
    m_shown->SetSource(model);
}

bool TNodeTreeView::IsExpanded(const TWebTreeNode *node) const
{
    const int row = m_shown->RowOf(node);
    if (row >= 0 && m_shown->HasChildren(row))
        return m_shown->ShowsChildren(row);
    return node && !m_filter && node->Expanded();
}

void TNodeTreeView::setNodeExpanded(TWebTreeNode *node, bool expanded)
{
    if (node && !m_filter && m_nodes)
        m_nodes->SetExpanded(node, expanded);
}

void TNodeTreeView::reveal(const TWebTreeNode *node)
{
    if (!node || m_filter || !m_nodes || m_shown->RowOf(node) >= 0)
        return;
    // From the bottom up: an ancestor below a collapsed one is not shown,
    // so only the topmost one's rows are laid out, once.
    for (TWebTreeNode *up = node->ParentNode(); up; up = up->ParentNode())
        m_nodes->SetExpanded(up, true);
}

void TNodeTreeView::expandBranch(TWebTreeNode *node)
{
    if (!node || m_filter || !m_nodes)
        return;
    std::vector<TWebTreeNode *> parents;
    TNodeModel::ForEachInBranch(node, [&](TWebTreeNode *n, int) {
        if (n->ChildCount() > 0)
            parents.push_back(n);
    });
    // Children first: each node shows rows that are already final.
    for (auto it = parents.rbegin(); it != parents.rend(); ++it)
        m_nodes->SetExpanded(*it, true);
}

TWebTreeNode *TNodeTreeView::NodeOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    if (index.model() == m_shown)
        return m_shown->NodeOf(index);
    if (m_filter && index.model() == m_filter)
        return m_filter->NodeOf(index);
    return m_nodes ? m_nodes->NodeOf(index) : nullptr;
}

QModelIndex TNodeTreeView::IndexOf(const TWebTreeNode *node) const { return m_shown->IndexOf(node); }

TWebTreeNode *TNodeTreeView::NodeAt(const QPoint &pos) const { return NodeOf(indexAt(pos)); }

TWebTreeNode *TNodeTreeView::CurrentNode() const
{
    if (m_hiddenCurrent && m_nodes && !currentIndex().isValid())
        return m_nodes->NodeById(m_hiddenCurrent);
    return NodeOf(currentIndex());
}

void TNodeTreeView::SetCurrentNode(TWebTreeNode *node)
{
    m_hiddenCurrent = 0;
    if (!node) {
        selectionModel()->clear();
        return;
    }
    reveal(node);
    selectionModel()->setCurrentIndex(IndexOf(node), QItemSelectionModel::ClearAndSelect);
}

TWebTreeNode *TNodeTreeView::SelectedNode() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return m_hiddenCurrent && m_nodes ? m_nodes->NodeById(m_hiddenCurrent) : nullptr;
    return NodeOf(selected.first());
}

QRect TNodeTreeView::NodeRect(const TWebTreeNode *node) const { return visualRect(IndexOf(node)); }

void TNodeTreeView::ScrollToNode(const TWebTreeNode *node)
{
    reveal(node);
    scrollTo(IndexOf(node));
}

void TNodeTreeView::EditNode(const TWebTreeNode *node)
{
    reveal(node);
    edit(IndexOf(node));
}

QRect TNodeTreeView::visualRect(const QModelIndex &index) const
{
    QRect rect = QListView::visualRect(index);
    if (rect.isValid() && index.model() == m_shown)
        rect.setLeft(rect.left() + indentation() * (m_shown->Depth(index.row()) + 1));
    return rect;
}

QModelIndex TNodeTreeView::indexAt(const QPoint &pos) const
{
    // The list would take only the caption's rectangle (visualRect). Every
    // row is one line: the row is found by its height.
    const int count = m_shown->rowCount();
    if (model() != m_shown || count == 0)
        return QListView::indexAt(pos);
    const QRect first = rectForIndex(m_shown->index(0));
    const int y = pos.y() + verticalOffset() - first.top();
    if (first.height() <= 0 || y < 0 || y / first.height() >= count)
        return {};
    const QModelIndex index = m_shown->index(y / first.height());
    return QListView::visualRect(index).contains(pos) ? index : QModelIndex();
}

QRect TNodeTreeView::arrowRect(const QModelIndex &index) const
{
    // The whole row's rectangle, left of the indentation too.
    const QRect row = QListView::visualRect(index);
    if (!row.isValid() || index.model() != m_shown)
        return {};
    const int indent = indentation();
    return QRect(row.left() + indent * m_shown->Depth(index.row()), row.top(), indent, row.height());
}

bool TNodeTreeView::onArrow(const QModelIndex &index, const QPoint &pos) const
{
    return index.isValid() && index.model() == m_shown && m_shown->HasChildren(index.row())
           && arrowRect(index).contains(pos);
}

QModelIndex TNodeTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    if ((cursorAction != MoveLeft && cursorAction != MoveRight) || !current.isValid() || current.model() != m_shown)
        return QListView::moveCursor(cursorAction, modifiers);
    const int row = current.row();
    const bool open = m_shown->ShowsChildren(row);
    // Left folds an open node, else goes to its parent; Right unfolds a
    // folded node, else goes to its first child, where the style walks
    // the tree by the arrow keys.
    const bool walk = style()->styleHint(QStyle::SH_ItemView_ArrowKeysNavigateIntoChildren, nullptr, this);
    if (cursorAction == MoveLeft) {
        if (open && !m_filter) {
            setNodeExpanded(m_shown->NodeAt(row), false);
            return currentIndex();
        }
        const int parent = m_shown->ParentRow(row);
        return walk && parent >= 0 ? m_shown->index(parent, 0) : current;
    }
    if (!open && !m_filter && m_shown->HasChildren(row)) {
        setNodeExpanded(m_shown->NodeAt(row), true);
        return currentIndex();
    }
    return walk && open ? m_shown->index(row + 1, 0) : current;
}

void TNodeTreeView::keyPressEvent(QKeyEvent *event)
{
    TWebTreeNode *node = CurrentNode();
    if (node && !m_filter && state() != EditingState) {
        switch (event->key()) {
        case Qt::Key_Asterisk:
            expandBranch(node);
            event->accept();
            return;
        case Qt::Key_Plus:
            setNodeExpanded(node, true);
            event->accept();
            return;
        case Qt::Key_Minus:
            setNodeExpanded(node, false);
            event->accept();
            return;
        default:
            break;
        }
    }
    QListView::keyPressEvent(event);
}

void TNodeTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    if (m_quiet)
        return;
    if (m_shown->Hiding() && previous.isValid()) {
        // Its row goes, the node stays current.
        if (TWebTreeNode *node = NodeOf(previous))
            m_hiddenCurrent = node->Id();
        return;
    }
    m_hiddenCurrent = 0;
    Q_EMIT currentNodeChanged();
}

void TNodeTreeView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // Every row is one line whatever it shows: a caption, an image or an
    // arrow changed repaints the row and lays nothing out again (the list
    // view would lay out every row).
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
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
    // A press on the arrow folds or unfolds the node, and nothing else.
    if (event->button() == Qt::LeftButton && onArrow(index, event->position().toPoint())) {
        m_pressPending = false;
        m_arrowPressed = true;
        if (!m_filter)
            setNodeExpanded(NodeOf(index), !m_shown->ShowsChildren(index.row()));
        event->accept();
        return;
    }
    m_arrowPressed = false;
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
    QListView::mousePressEvent(event);
}

void TNodeTreeView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressPending) {
        QListView::mouseMoveEvent(event);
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
    QListView::mousePressEvent(&press);
}

void TNodeTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_arrowPressed) {
        m_arrowPressed = false;
        event->accept();
        return;
    }
    // A click: the view gets its press now, and selects as it does.
    if (m_pressPending && event->button() == Qt::LeftButton)
        replayPress();
    QListView::mouseReleaseEvent(event);
}

void TNodeTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click was not a drag: the view gets it
    // before the double click, in the order the window system sends them.
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (onArrow(index, pos)) {
        // The first press has folded or unfolded the node already.
        m_pressPending = false;
        event->accept();
        return;
    }
    if (m_pressPending)
        replayPress();
    QListView::mouseDoubleClickEvent(event);
    // A double click on a node with children folds or unfolds it, unless it
    // began editing the caption.
    if (event->button() == Qt::LeftButton && state() == NoState && index.isValid() && index.model() == m_shown
        && m_shown->HasChildren(index.row()) && indexAt(pos) == index)
        setNodeExpanded(NodeOf(index), !m_shown->ShowsChildren(index.row()));
}

void TNodeTreeView::paintEvent(QPaintEvent *event)
{
    // The captions, the selection and the drop mark as the list draws them
    // (each caption's rectangle starts at its depth, see visualRect); then
    // the arrows in the indentation and the frame of a marked node.
    QListView::paintEvent(event);
    const int count = m_shown->rowCount();
    if (model() != m_shown || count == 0)
        return;
    QPainter painter(viewport());
    const QRect area = event->rect();
    const QModelIndex top = indexAt(QPoint(0, area.top()));
    for (int row = top.isValid() ? top.row() : 0; row < count; ++row) {
        const QModelIndex index = m_shown->index(row);
        const QRect rowRect = QListView::visualRect(index);
        if (rowRect.top() > area.bottom())
            break;
        if (m_shown->HasChildren(row)) {
            QStyleOption branch;
            branch.initFrom(this);
            branch.rect = arrowRect(index);
            branch.state = QStyle::State_Item | QStyle::State_Children;
            if (m_shown->ShowsChildren(row))
                branch.state |= QStyle::State_Open;
            if (isEnabled())
                branch.state |= QStyle::State_Enabled;
            style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, &painter, this);
        }
        if (m_markedIndex.isValid() && index == m_markedIndex) {
            painter.save();
            painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 1, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rowRect.adjusted(0, 0, -1, -1));
            painter.restore();
        }
    }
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
    QListView::dragEnterEvent(event);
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
    // The base class scrolls and marks the node under the pointer; whether
    // the drop is allowed is decided here.
    QListView::dragMoveEvent(event);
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
    QListView::dragLeaveEvent(&leave);
    if (!accepted) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    if (DragDrop)
        DragDrop(source, target);
}

void TNodeTreeView::focusInEvent(QFocusEvent *event)
{
    // Qt's item views make the first row current when they get the focus
    // without one, and a current row opens its page after the selection
    // delay: a page hidden while it has the focus (Ctrl+T from inside it)
    // hands the focus on to the tree, which would then open the first node
    // in place of the new instance. Without a current row the keys still
    // start at the first one.
    if (!currentIndex().isValid()) {
        QAbstractScrollArea::focusInEvent(event);
        viewport()->update();
        return;
    }
    QListView::focusInEvent(event);
}
