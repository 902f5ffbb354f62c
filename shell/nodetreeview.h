#pragma once

#include <QTreeWidget>

#include <functional>

// The window's tree view: a QTreeWidget whose drag and drop stays inside the
// tree and is decided by its owner. A drag carries the selected node; while
// it moves, DragOver tells whether the node under the pointer (none over
// empty space) may take it, and DragDrop performs the drop. The view never
// moves or removes rows of its own accord.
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

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
