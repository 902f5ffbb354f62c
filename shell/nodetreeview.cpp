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
#include <QScrollBar>

#include <algorithm>


TNodeTreeView::TNodeTreeView(QWidget *parent)
    : QAbstractItemView(parent)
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
    // itself, from each row's depth, and handles expansion itself. It
    // scrolls by pixels, as far as the rows reach. Sideways it scrolls only
    // to show a deep current row, without a bar: a bar that came and went
    // with the rows on screen would change which rows are on screen.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setModel(m_shown);
    connect(m_shown, &QAbstractItemModel::rowsRemoved, this, &TNodeTreeView::rowsChanged);
    connect(m_shown, &QAbstractItemModel::rowsMoved, this, &TNodeTreeView::rowsChanged);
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
    followDepth();
}

int TNodeTreeView::deepestOnScreen() const
{
    const auto [first, last] = rowsIn(0, viewport()->height() - 1);
    int deepest = 0;
    for (int row = first; row <= last; ++row)
        deepest = std::max(deepest, m_shown->Depth(row));
    return deepest;
}

int TNodeTreeView::captionRoom() const
{
    // As the item delegate lays a row out: the image and the text, each
    // with the style's margin on both sides; the text cut short ends in an
    // ellipsis, after the characters it keeps.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QFontMetrics metrics = fontMetrics();
    return iconSize().width() + 4 * margin + CaptionChars * metrics.averageCharWidth()
           + metrics.horizontalAdvance(QChar(0x2026));
}

int TNodeTreeView::IndentStep() const
{
    const int full = indentation();
    const int deepest = deepestOnScreen();
    if (deepest == 0)
        return full;
    // What the deepest row leaves for its levels, shared among them.
    const int room = viewport()->width() - full - captionRoom();
    return std::clamp(room / deepest, std::min(MinStep, full), full);
}

void TNodeTreeView::followDepth()
{
    const int step = IndentStep();
    const int needed = step * deepestOnScreen() + indentation() + captionRoom();
    QScrollBar *bar = horizontalScrollBar();
    bar->setSingleStep(std::max(1, indentation()));
    bar->setPageStep(std::max(1, viewport()->width()));
    bar->setRange(0, std::max(0, needed - viewport()->width()));
    if (step == m_shownStep)
        return;
    // Every row moves: none of what is painted stays.
    m_shownStep = step;
    updateEditorGeometries();
    viewport()->update();
}

int TNodeTreeView::horizontalOffset() const { return horizontalScrollBar()->value(); }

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

void TNodeTreeView::SetNodeModel(TNodeModel *model, TTreeFilter *filter)
{
    m_hiddenCurrent = 0;
    m_filter = filter;
    m_nodes = model;
    m_shown->SetSource(model, filter);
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

int TNodeTreeView::rowHeight() const
{
    if (m_rowHeight <= 0) {
        // Every row is one line with its image: the first row's height is
        // every row's.
        if (m_shown->rowCount() > 0) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            const QModelIndex first = m_shown->index(0);
            m_rowHeight = itemDelegateForIndex(first)->sizeHint(option, first).height();
        }
        if (m_rowHeight <= 0)
            m_rowHeight = std::max(fontMetrics().height(), iconSize().height());
    }
    return m_rowHeight;
}

int TNodeTreeView::verticalOffset() const { return verticalScrollBar()->value(); }

QRect TNodeTreeView::rowRect(int row) const
{
    const int height = rowHeight();
    return QRect(0, row * height - verticalOffset(), viewport()->width(), height);
}

std::pair<int, int> TNodeTreeView::rowsIn(int top, int bottom) const
{
    const int height = rowHeight();
    const int offset = verticalOffset();
    const int first = std::max(0, (top + offset) / height);
    const int last = std::min(m_shown->rowCount() - 1, (bottom + offset) / height);
    return {first, last};
}

QModelIndex TNodeTreeView::indexAt(const QPoint &pos) const
{
    const int y = pos.y() + verticalOffset();
    if (y < 0 || pos.x() < 0 || pos.x() >= viewport()->width())
        return {};
    const int row = y / rowHeight();
    return row < m_shown->rowCount() ? m_shown->index(row) : QModelIndex();
}

QRect TNodeTreeView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != m_shown)
        return {};
    QRect rect = rowRect(index.row());
    rect.setLeft(IndentStep() * m_shown->Depth(index.row()) + indentation() - horizontalOffset());
    return rect;
}

QRect TNodeTreeView::arrowRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != m_shown)
        return {};
    const QRect row = rowRect(index.row());
    const int left = IndentStep() * m_shown->Depth(index.row()) - horizontalOffset();
    return QRect(left, row.top(), indentation(), row.height());
}

void TNodeTreeView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != m_shown)
        return;
    const int height = rowHeight();
    const int top = index.row() * height;
    const int area = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    switch (hint) {
    case EnsureVisible:
        if (top < bar->value())
            bar->setValue(top);
        else if (top + height > bar->value() + area)
            bar->setValue(top + height - area);
        break;
    case PositionAtTop:
        bar->setValue(top);
        break;
    case PositionAtBottom:
        bar->setValue(top + height - area);
        break;
    case PositionAtCenter:
        bar->setValue(top - (area - height) / 2);
        break;
    }
    // Sideways, once the rows on screen are known: the row's arrow and as
    // much of its caption as a caption keeps.
    QScrollBar *sideways = horizontalScrollBar();
    const int left = visualRect(index).left() + horizontalOffset() - indentation();
    const int right = left + indentation() + captionRoom();
    if (left < sideways->value())
        sideways->setValue(left);
    else if (right > sideways->value() + viewport()->width())
        sideways->setValue(right - viewport()->width());
}

void TNodeTreeView::updateGeometries()
{
    const int height = rowHeight();
    QScrollBar *bar = verticalScrollBar();
    bar->setSingleStep(height);
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, m_shown->rowCount() * height - viewport()->height()));
    followDepth();
    QAbstractItemView::updateGeometries();
}

void TNodeTreeView::doItemsLayout()
{
    // The font, the style, the image size or the rows changed wholesale:
    // the rows' height is taken again.
    m_rowHeight = 0;
    QAbstractItemView::doItemsLayout();
}

void TNodeTreeView::reset()
{
    m_rowHeight = 0;
    QAbstractItemView::reset();
}

void TNodeTreeView::rowsChanged()
{
    updateGeometries();
    viewport()->update();
}

void TNodeTreeView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    if (start == 0 && end + 1 == m_shown->rowCount())
        m_rowHeight = 0;
    rowsChanged();
}

void TNodeTreeView::scrollContentsBy(int dx, int dy)
{
    // Editors open on a caption move along with the rows, unless other rows
    // on screen change the step, and with it every row's place. Sideways
    // only the captions and arrows move, not the rows' frames: all of it is
    // painted again.
    if (dx != 0) {
        updateEditorGeometries();
        viewport()->update();
    } else {
        viewport()->scroll(0, dy);
    }
    followDepth();
}

void TNodeTreeView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const QRect area = rect.normalized();
    const auto [first, last] = rowsIn(area.top(), area.bottom());
    QItemSelection selection;
    if (first <= last)
        selection.select(m_shown->index(first), m_shown->index(last));
    selectionModel()->select(selection, command);
}

QRegion TNodeTreeView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange &range : selection) {
        if (range.model() != m_shown)
            continue;
        const QRect top = rowRect(range.top());
        const QRect band(0, top.top(), area.width(), (range.bottom() - range.top() + 1) * top.height());
        region += band.intersected(area);
    }
    return region;
}

bool TNodeTreeView::onArrow(const QModelIndex &index, const QPoint &pos) const
{
    return index.isValid() && index.model() == m_shown && m_shown->HasChildren(index.row())
           && arrowRect(index).contains(pos);
}

QModelIndex TNodeTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(modifiers);
    const QModelIndex current = currentIndex();
    const int count = m_shown->rowCount();
    if (count == 0)
        return {};
    if (!current.isValid() || current.model() != m_shown)
        return m_shown->index(0);
    const int row = current.row();
    const int page = std::max(1, viewport()->height() / rowHeight() - 1);
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        return m_shown->index(std::max(0, row - 1));
    case MoveDown:
    case MoveNext:
        return m_shown->index(std::min(count - 1, row + 1));
    case MovePageUp:
        return m_shown->index(std::max(0, row - page));
    case MovePageDown:
        return m_shown->index(std::min(count - 1, row + page));
    case MoveHome:
        return m_shown->index(0);
    case MoveEnd:
        return m_shown->index(count - 1);
    case MoveLeft:
    case MoveRight:
        break;
    }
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
    QAbstractItemView::keyPressEvent(event);
}

void TNodeTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    if (QAccessible::isActive() && hasFocus() && current.isValid() && current.model() == m_shown) {
        // A screen reader follows the current row (the tree's children are
        // its rows).
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(current.row());
        QAccessible::updateAccessibility(&focus);
    }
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
    // The rows repaint, their arrows too (left of their captions).
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (!topLeft.isValid() || topLeft.model() != m_shown)
        return;
    const QRect first = rowRect(topLeft.row());
    viewport()->update(QRect(0, first.top(), viewport()->width(), (bottomRight.row() - topLeft.row() + 1) * first.height()));
    // Rows that stayed in place may have changed their depth.
    followDepth();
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
    QAbstractItemView::mousePressEvent(event);
}

void TNodeTreeView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressPending) {
        QAbstractItemView::mouseMoveEvent(event);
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
    QAbstractItemView::mousePressEvent(&press);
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
    QAbstractItemView::mouseReleaseEvent(event);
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
    QAbstractItemView::mouseDoubleClickEvent(event);
    // A double click on a node with children folds or unfolds it, unless it
    // began editing the caption.
    if (event->button() == Qt::LeftButton && state() == NoState && index.isValid() && index.model() == m_shown
        && m_shown->HasChildren(index.row()) && indexAt(pos) == index)
        setNodeExpanded(NodeOf(index), !m_shown->ShowsChildren(index.row()));
}

void TNodeTreeView::paintEvent(QPaintEvent *event)
{
    // Only the rows in the area: each its arrow in the indentation, its
    // caption's cell after it, the frame of a marked node, the drop mark.
    const QRect area = event->rect();
    const auto [first, last] = rowsIn(area.top(), area.bottom());
    if (first > last)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    base.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    base.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    const QModelIndex current = currentIndex();
    const bool focus = hasFocus() && current.isValid();
    const QItemSelectionModel *selection = selectionModel();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_shown->index(row);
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
        QStyleOptionViewItem option = base;
        option.rect = visualRect(index);
        if (selection->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
            if (state() == EditingState)
                option.state |= QStyle::State_Editing;
        }
        if (option.state.testFlag(QStyle::State_Enabled))
            option.palette.setCurrentColorGroup(isActiveWindow() ? QPalette::Normal : QPalette::Inactive);
        else
            option.palette.setCurrentColorGroup(QPalette::Disabled);
        if (option.rect.width() > 0) {
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
        if (m_markedIndex.isValid() && index == m_markedIndex) {
            painter.save();
            painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 1, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rowRect(row).adjusted(0, 0, -1, -1));
            painter.restore();
        }
        if (m_dropIndex.isValid() && index == m_dropIndex && showDropIndicator()) {
            QStyleOption mark;
            mark.initFrom(this);
            mark.rect = option.rect;
            style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &mark, &painter, this);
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
    QAbstractItemView::dragEnterEvent(event);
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
    // The base class scrolls near the edges; whether the drop is allowed is
    // decided here, and the node it would land on is marked.
    QAbstractItemView::dragMoveEvent(event);
    TWebTreeNode *target = DropTargetAt(event->position().toPoint());
    const bool accepted = DragOver && DragOver(event->source(), target);
    if (accepted) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    const QModelIndex mark = accepted ? IndexOf(target) : QModelIndex();
    if (mark != m_dropIndex) {
        m_dropIndex = mark;
        viewport()->update();
    }
}

void TNodeTreeView::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropIndex = QPersistentModelIndex();
    QAbstractItemView::dragLeaveEvent(event);
    viewport()->update();
}

void TNodeTreeView::dropEvent(QDropEvent *event)
{
    TWebTreeNode *target = DropTargetAt(event->position().toPoint());
    QObject *source = event->source();
    const bool accepted = DragOver && DragOver(source, target);
    // Ends the drag state and clears the drop mark, as leaving the view does.
    QDragLeaveEvent leave;
    dragLeaveEvent(&leave);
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
    QAbstractItemView::focusInEvent(event);
}
