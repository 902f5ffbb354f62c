#pragma once

#include <QAbstractItemView>
#include <QPersistentModelIndex>

#include <functional>

class TNodeModel;
class TShownRows;
class TTreeFilter;
Q_MOC_INCLUDE("tree/webtreenode.h")
class TWebTreeNode;

// The window's tree view over its TNodeModel. It shows a flat list of the
// rows the tree shows (TShownRows, tree/shownrows.h), each row indented by its
// depth with the branch arrow painted beside it: nothing is kept per
// expanded node. Every row is one line high, so a row's place is its number
// times the height: a change lays nothing out, it only sets the scroll range
// and repaints the rows on screen. The view is an item view of its own, with
// no tree behind it: no inherited call expands or collapses anything behind
// the nodes' flags, and a drag marks the node it would be dropped on. (A
// QTreeView over the model keeps a persistent index per expanded row, which
// Qt walks up to its root on every removal or move, and then lays out every
// shown row again: bench/view_bench.cpp compares.)
// Expansion is the nodes' expanded flag: a flag changed anywhere shows or
// hides the node's rows, and the arrow, a double click on a node with
// children, Left and Right, +, - and * write the flag (TNodeModel::SetExpanded).
// Making a node current or scrolling to it expands its ancestors.
//
// Deep branches stay readable: the step from one level to the next narrows
// while the deepest row on screen would leave its caption fewer than
// CaptionChars average characters (down to MinStep pixels a level; the
// arrow's place keeps its width), and where even that is not enough the
// view scrolls sideways to the current row, as far as the deepest row on
// screen needs.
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
// Given a filter (SetNodeModel's second argument, tree/treefilter.h) it
// shows the filtered tree instead: every row expanded, rows added later too;
// it never reads or writes the nodes' flags there.
//
// A screen reader reads it as a tree (shell/nodetreeaccessible.h).
class TNodeTreeView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit TNodeTreeView(QWidget *parent = nullptr);

    void SetNodeModel(TNodeModel *model, TTreeFilter *filter = nullptr);
    TNodeModel *NodeModel() const { return m_nodes; }
    TTreeFilter *Filter() const { return m_filter; }

    // The width of one level of depth while the rows leave their captions
    // room, and always the width of the arrow's place.
    int indentation() const { return m_indentation; }
    void setIndentation(int width);
    // The room a caption keeps, in average characters, and the narrowest
    // step between two levels.
    static constexpr int CaptionChars = 10;
    static constexpr int MinStep = 2;
    // The step between two levels of depth as the rows on screen are shown.
    int IndentStep() const;

    std::function<bool(QObject *source, TWebTreeNode *target)> DragOver;
    std::function<void(QObject *source, TWebTreeNode *target)> DragDrop;

    // Whether a caption is being edited in place.
    bool Editing() const { return state() == QAbstractItemView::EditingState; }

    // The rows shown.
    TShownRows *ShownRows() const { return m_shown; }
    // Whether the node's children are shown (for a node not shown, or one
    // without children, whether its flag says they would be).
    bool IsExpanded(const TWebTreeNode *node) const;

    // The row under the point: its whole width, the indentation too.
    QModelIndex indexAt(const QPoint &pos) const override;
    // The caption's rectangle, right of the row's indentation and arrow.
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;
    void reset() override;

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
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void focusInEvent(QFocusEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class TNodeRowAccessible;

    // The height of every row: the first row's, taken once per layout.
    int rowHeight() const;
    // The whole row in the viewport, its indentation too.
    QRect rowRect(int row) const;
    // The rows in this band of the viewport (first > last: none).
    std::pair<int, int> rowsIn(int top, int bottom) const;
    // Repaints whatever the rows show: a change of their number moves the
    // rows below it.
    void rowsChanged();
    // The deepest level among the rows on screen (0 without rows).
    int deepestOnScreen() const;
    // The width a caption keeps: its image, CaptionChars characters and an
    // ellipsis.
    int captionRoom() const;
    // Follows what the rows on screen need: the step, and how far the view
    // scrolls sideways; repaints every row when the step changes.
    void followDepth();
    // The branch arrow's place left of the row's caption.
    QRect arrowRect(const QModelIndex &index) const;
    bool onArrow(const QModelIndex &index, const QPoint &pos) const;
    // Writes the node's expanded flag (the filtered tree has none to write).
    void setNodeExpanded(TWebTreeNode *node, bool expanded);
    // Expands the collapsed ancestors of the node, so that it is shown.
    void reveal(const TWebTreeNode *node);
    // Expands the node and every node of its branch.
    void expandBranch(TWebTreeNode *node);

    TNodeModel *m_nodes = nullptr;
    TTreeFilter *m_filter = nullptr;
    TShownRows *m_shown = nullptr;
    int m_indentation = 0;
    // The step the rows on screen were last laid out with.
    int m_shownStep = 0;
    mutable int m_rowHeight = 0;
    // The node a drag over the view would be dropped on, marked.
    QPersistentModelIndex m_dropIndex;
    // The current node while its row is hidden (an ancestor collapsed, its
    // branch moved below a collapsed node): it stays the current node, as
    // nothing was picked, and gets its row back when it is shown again.
    quint64 m_hiddenCurrent = 0;
    bool m_quiet = false;
    void setCurrentQuietly(const QModelIndex &index);

    // Hands a waiting press to the view.
    void replayPress();
    // A left press on a node waits: released in place it is a click and is
    // handed to the view then; moved far enough it starts a drag.
    bool m_pressPending = false;
    // The press was on a branch arrow: its release and double click are done.
    bool m_arrowPressed = false;
    QPersistentModelIndex m_pressIndex;
    QPointF m_pressPos;
    QPointF m_pressGlobalPos;
    Qt::KeyboardModifiers m_pressModifiers;
    QPersistentModelIndex m_dragIndex;
    QPersistentModelIndex m_markedIndex;
};
