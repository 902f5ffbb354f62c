#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

class TNodeTreeView;

// What a screen reader is told of the window's tree. The view shows a flat
// list of rows, which Qt would read as a list of leaves; this reads it as
// the tree it shows: a Tree whose children are its shown rows, top to
// bottom, each a TreeItem that tells whether it can be expanded and whether
// it is, its level, and its place among its siblings ("level 2, 3 of 5" in
// its description: the accessibility API has no field for them). A row with
// children is expanded or collapsed by its toggle action (or "expand" and
// "collapse"), as its arrow does.
//
// A row's interface holds its node by id: it stays valid while the node is
// shown and names whatever row the node is on.
class TNodeTreeAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit TNodeTreeAccessible(TNodeTreeView *view);
    ~TNodeTreeAccessible() override;

    // Makes Qt ask this class for every TNodeTreeView (once per process).
    static void Install();

    // QAccessibleInterface.
    QAccessible::Role role() const override { return QAccessible::Tree; }
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableInterface: one column, a row per shown node, no
    // headers.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

private:
    TNodeTreeView *view() const;
    // The interface of the node's row, made on first use.
    QAccessibleInterface *rowInterface(quint64 id) const;
    // Forgets the row interfaces whose nodes are no longer shown.
    void dropHiddenRows() const;

    // Row interfaces by node id, registered with QAccessible.
    mutable QHash<quint64, QAccessible::Id> m_rows;
};
