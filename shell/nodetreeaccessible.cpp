/*
 * Presents the node tree to assistive tools through Qt's accessibility interfaces, as a tree and
 * as a one-column table over the same rows. The tree object turns a row number, a screen point or
 * the current index into a node id, and hands out one row object per id from a cache. A row object
 * stores just the view and that id, and looks up its node and row again on each call, so folding
 * or moving nodes leaves no stale row number in it. Qt's accessibility registry owns the row
 * objects; the cache keeps their registry ids and releases them when rows vanish or the tree
 * object is destroyed.
 */
#include "shell/nodetreeaccessible.h"

#include "shell/nodetreeview.h"
#include "tree/nodemodel.h"
#include "tree/shownrows.h"
#include "tree/webtreenode.h"

#include <QItemSelectionModel>
#include <QWindow>

#include <mutex>

namespace {

// These two names are both advertised by actionNames() and compared in doAction(), so a change
// here reaches both sides at once.
QString expandAction() { return QStringLiteral("expand"); }
QString collapseAction() { return QStringLiteral("collapse"); }

} // namespace

// One shown row: its node, by id, on whatever row the node is.
class TNodeRowAccessible : public QAccessibleInterface,
                           public QAccessibleTableCellInterface,
                           public QAccessibleActionInterface
{
public:
    TNodeRowAccessible(TNodeTreeView *view, quint64 id)
        : m_view(view)
        , m_id(id)
    {
    }

    quint64 Id() const { return m_id; }
    TWebTreeNode *Node() const
    {
        // Null once the view is destroyed, while it has no node model, or when the model finds no
        // node with this id.
        return m_view && m_view->NodeModel() ? m_view->NodeModel()->NodeById(m_id) : nullptr;
    }
    // The node's row, -1 while it is not shown.
    int Row() const
    {
        // A node is found only through a live view, so a result of 0 or more also proves that
        // m_view is set. The methods below rely on this and test the row alone before using the
        // view.
        const TWebTreeNode *node = Node();
        return node ? m_view->ShownRows()->RowOf(node) : -1;
    }

    // QAccessibleInterface.
    bool isValid() const override { return Row() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation) const override
    {
        return {};
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    // Asks Qt for the view's interface instead of storing a pointer to the tree object; table()
    // returns the same one.
    QAccessibleInterface *parent() const override { return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        const int row = Row();
        if (row < 0)
            return {};
        // The index is built for this call from the row just found. A stored one would need
        // updating whenever rows shift.
        const QModelIndex index = m_view->ShownRows()->index(row);
        switch (t) {
        case QAccessible::Name:
            return index.data(Qt::DisplayRole).toString();
        case QAccessible::Description:
            return index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        const int row = Row();
        if (row < 0)
            return {};
        // The caption's rectangle: it starts at the row's depth, as on screen.
        const QRect rect = m_view->NodeRect(m_view->ShownRows()->NodeAt(row));
        if (!rect.isValid())
            return {};
        // NodeRect() answers in viewport coordinates, while accessibility clients expect screen
        // coordinates. With an indentation and step of 20, no sideways scroll and a viewport 300
        // wide, a row at depth 2 starts at 2 * 20 + 20 = 60 and is 240 wide before the mapping.
        return QRect(m_view->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }

    QAccessible::Role role() const override { return QAccessible::TreeItem; }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        const int row = Row();
        if (row < 0) {
            // Invalid means that the node has no row at all, for example under a folded parent. A
            // row that is merely scrolled out of the viewport stays valid and is reported as
            // offscreen below.
            st.invalid = true;
            return st;
        }
        TShownRows *rows = m_view->ShownRows();
        const QModelIndex index = rows->index(row);
        const QRect onScreen = m_view->NodeRect(rows->NodeAt(row));
        if (!onScreen.intersects(m_view->viewport()->rect()))
            st.offscreen = true;
        if (m_view->selectionMode() != QAbstractItemView::NoSelection) {
            st.selectable = true;
            st.selected = m_view->selectionModel()->isSelected(index);
        }
        st.focusable = true;
        // Both tests are needed: the view keeps its current index when the keyboard focus goes
        // elsewhere.
        if (m_view->hasFocus() && m_view->currentIndex() == index)
            st.focused = true;
        // A childless row gets none of the three flags, so it reads as a leaf and not as a
        // collapsed node.
        if (rows->HasChildren(row)) {
            st.expandable = true;
            if (rows->ShowsChildren(row))
                st.expanded = true;
            else
                st.collapsed = true;
        }
        return st;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The class has several bases, each at its own address within the object. The cast must
        // come before the conversion to void *, or the caller would read the wrong base through
        // the pointer.
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface.
    bool isSelected() const override
    {
        const int row = Row();
        return row >= 0 && m_view->selectionModel()->isSelected(m_view->ShownRows()->index(row));
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return Row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    // QAccessibleActionInterface: a node whose expansion may be changed
    // (one with children, in the whole tree) is toggled as by its arrow.
    QStringList actionNames() const override
    {
        // The list depends on the present state: a folded node offers toggle and "expand", an
        // unfolded one toggle and "collapse". Under a filter it is empty, matching
        // setNodeExpanded(), which does nothing then.
        const int row = Row();
        if (row < 0 || m_view->Filter() || !m_view->ShownRows()->HasChildren(row))
            return {};
        return {toggleAction(), m_view->ShownRows()->ShowsChildren(row) ? collapseAction() : expandAction()};
    }
    QString localizedActionDescription(const QString &name) const override
    {
        if (name == toggleAction())
            return QAccessibleActionInterface::tr("Expands or collapses the node");
        if (name == expandAction())
            return QAccessibleActionInterface::tr("Shows the node's children");
        if (name == collapseAction())
            return QAccessibleActionInterface::tr("Hides the node's children");
        return QAccessibleActionInterface::localizedActionDescription(name);
    }
    void doAction(const QString &name) override
    {
        // Checking against the current list drops requests that no longer fit, such as "collapse"
        // on a node already folded. It also guarantees that the row is shown, so Node() below is
        // not null.
        if (!actionNames().contains(name))
            return;
        TWebTreeNode *node = Node();
        // Toggle takes the opposite of what is shown. Of the names that pass the check, only
        // "expand" and "collapse" remain, so the comparison yields true for the first and false
        // for the second.
        const bool expand = name == toggleAction() ? !m_view->ShownRows()->ShowsChildren(Row()) : name == expandAction();
        m_view->setNodeExpanded(node, expand);
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        // These are the keys handled in the view's keyPressEvent(); the two places must agree.
        if (name == expandAction())
            return {QStringLiteral("+")};
        if (name == collapseAction())
            return {QStringLiteral("-")};
        return {};
    }

private:
    QPointer<TNodeTreeView> m_view;
    const quint64 m_id;
};

TNodeTreeAccessible::TNodeTreeAccessible(TNodeTreeView *view)
    : QAccessibleWidget(view, QAccessible::Tree)
{
}

TNodeTreeAccessible::~TNodeTreeAccessible()
{
    // Row interfaces report no QObject, so Qt cannot tie their lifetime to a widget. They have to
    // be released here by id, or they would stay registered after the tree is gone.
    for (QAccessible::Id id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
}

void TNodeTreeAccessible::Install()
{
    // Each view's constructor calls Install(); the flag makes the calls after the first do
    // nothing.
    static std::once_flag installed;
    std::call_once(installed, [] {
        QAccessible::installFactory([](const QString &className, QObject *object) -> QAccessibleInterface * {
            // The class name is what justifies the static_cast below, so this string must follow
            // any renaming of the view class.
            if (className == QLatin1String("TNodeTreeView") && object && object->isWidgetType())
                return new TNodeTreeAccessible(static_cast<TNodeTreeView *>(object));
            return nullptr;
        });
    });
}

TNodeTreeView *TNodeTreeAccessible::view() const { return static_cast<TNodeTreeView *>(widget()); }

QAccessible::State TNodeTreeAccessible::state() const
{
    QAccessible::State st = QAccessibleWidget::state();
    if (view()->selectionMode() == QAbstractItemView::SingleSelection)
        st.selectable = true;
    return st;
}

int TNodeTreeAccessible::childCount() const { return rowCount(); }

QAccessibleInterface *TNodeTreeAccessible::child(int index) const { return cellAt(index, 0); }

int TNodeTreeAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *row = dynamic_cast<const TNodeRowAccessible *>(child);
    // Gives -1 for a null pointer, for an interface of another class and for an id absent from the
    // cache. A cached row whose node is hidden gives -1 too, from Row().
    if (!row || !m_rows.contains(row->Id()))
        return -1;
    return row->Row();
}

QAccessibleInterface *TNodeTreeAccessible::childAt(int x, int y) const
{
    // The point comes in screen coordinates. The view's hit test covers the full width of a row,
    // so a point on the arrow or the indentation also finds the row, although rect() covers the
    // caption alone.
    const QPoint pos = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const TWebTreeNode *node = view()->NodeAt(pos);
    return node ? rowInterface(node->Id()) : nullptr;
}

QAccessibleInterface *TNodeTreeAccessible::focusChild() const
{
    if (!view()->hasFocus())
        return nullptr;
    const QModelIndex current = view()->currentIndex();
    return current.isValid() ? cellAt(current.row(), 0) : nullptr;
}

void *TNodeTreeAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The table base must be handed out here, as Qt reaches cellAt(), selectRow() and
    // modelChange() through this cast.
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface *TNodeTreeAccessible::rowInterface(quint64 id) const
{
    const auto found = m_rows.constFind(id);
    if (found != m_rows.cend()) {
        // A cached id may outlive its interface in Qt's registry. The lookup then gives null, and
        // the code below makes a new interface and overwrites the entry.
        if (QAccessibleInterface *known = QAccessible::accessibleInterface(*found))
            return known;
    }
    auto *row = new TNodeRowAccessible(view(), id);
    // Registering hands ownership to Qt and yields the id to cache. It must happen once per
    // object, which is why known rows return earlier.
    m_rows.insert(id, QAccessible::registerAccessibleInterface(row));
    return row;
}

QAccessibleInterface *TNodeTreeAccessible::cellAt(int row, int column) const
{
    TShownRows *rows = view()->ShownRows();
    if (column != 0 || row < 0 || row >= rows->rowCount())
        return nullptr;
    // The cache is keyed by node, not by row: a node that moves from row 3 to row 5 is the same
    // object in cellAt(5, 0) as it was in cellAt(3, 0).
    return rowInterface(rows->NodeAt(row)->Id());
}

int TNodeTreeAccessible::rowCount() const { return view()->ShownRows()->rowCount(); }

int TNodeTreeAccessible::columnCount() const { return rowCount() > 0 ? 1 : 0; }

QString TNodeTreeAccessible::rowDescription(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return view()->ShownRows()->index(row).data(Qt::AccessibleDescriptionRole).toString();
}

QList<int> TNodeTreeAccessible::selectedRows() const
{
    // Rows come in the selection model's order, which need not be top to bottom.
    QList<int> rows;
    const QModelIndexList selected = view()->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected) {
        if (index.model() == view()->ShownRows())
            rows << index.row();
    }
    return rows;
}

int TNodeTreeAccessible::selectedRowCount() const { return int(selectedRows().size()); }

int TNodeTreeAccessible::selectedCellCount() const { return selectedRowCount(); }

QList<QAccessibleInterface *> TNodeTreeAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    for (int row : selectedRows())
        cells << cellAt(row, 0);
    return cells;
}

bool TNodeTreeAccessible::isRowSelected(int row) const
{
    return row >= 0 && row < rowCount() && view()->selectionModel()->isSelected(view()->ShownRows()->index(row));
}

bool TNodeTreeAccessible::selectRow(int row)
{
    if (row < 0 || row >= rowCount() || view()->selectionMode() == QAbstractItemView::NoSelection)
        return false;
    // As a click on the row: it becomes the current node.
    view()->SetCurrentNode(view()->ShownRows()->NodeAt(row));
    return true;
}

bool TNodeTreeAccessible::unselectRow(int row)
{
    if (!isRowSelected(row))
        return false;
    // Only the selection changes. The node stays current, so the view emits no
    // currentNodeChanged().
    view()->selectionModel()->select(view()->ShownRows()->index(row), QItemSelectionModel::Deselect);
    return true;
}

void TNodeTreeAccessible::dropHiddenRows() const
{
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        QAccessibleInterface *row = QAccessible::accessibleInterface(*it);
        // Validity is judged by the rows as they are now, so the event's row range is not needed.
        if (row && row->isValid()) {
            ++it;
            continue;
        }
        if (row)
            QAccessible::deleteAccessibleInterface(*it);
        // Continues from the iterator that erase() returns, since the old one is no longer usable.
        // If the node is shown again later, rowInterface() makes a new interface for it.
        it = m_rows.erase(it);
    }
}

void TNodeTreeAccessible::modelChange(QAccessibleTableModelChangeEvent *event)
{
    // Rows that come or move keep their interfaces (they follow their
    // nodes); those of rows gone are let go.
    switch (event->modelChangeType()) {
    case QAccessibleTableModelChangeEvent::ModelReset:
    case QAccessibleTableModelChangeEvent::RowsRemoved:
    case QAccessibleTableModelChangeEvent::ColumnsRemoved:
        // If row 1 of rows 0 to 5 folds away its three children, the interfaces of old rows 2 to 4
        // are released, while that of old row 5 is kept and now answers 2.
        dropHiddenRows();
        break;
    default:
        break;
    }
}
