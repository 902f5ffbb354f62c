#pragma once

// What a test or a benchmark needs to drive a TMainWin from outside, as the
// user or the rest of the program does: its widgets and commands found by
// their objectNames, the context menu asked for over a node and a node
// selected in the tree with real clicks, the texts of the status bar. A
// missing child is a broken test, not a failed check: it stops the run with
// its name.

#include "shell/instancekeeper.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "tree/webtreenode.h"
#include "web/webdisplay.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QTest>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <optional>

namespace Probe {

// The window's child of that type and objectName; the run stops without one.
template <class T> T *Child(const QObject *window, const QString &name)
{
    T *child = window->findChild<T *>(name);
    if (!child)
        qFatal("The window has no %s named \"%s\"", T::staticMetaObject.className(), qPrintable(name));
    return child;
}

inline QAction *Action(const QObject *window, const QString &name) { return Child<QAction>(window, name); }

// Triggers the command, as its menu item or its shortcut key does.
inline void Trigger(const QObject *window, const QString &name) { Action(window, name)->trigger(); }

// The tree of pages (TreeView1); TreeFilterView while the tree is filtered
// is ShownTree's answer.
inline TNodeTreeView *Tree(const QObject *window) { return Child<TNodeTreeView>(window, QStringLiteral("TreeView1")); }
inline TNodeTreeView *ShownTree(const TMainWin *window)
{
    return window->TreeFiltered() ? Child<TNodeTreeView>(window, QStringLiteral("TreeFilterView")) : Tree(window);
}

inline QPlainTextEdit *AddressBar(const QObject *window)
{
    return Child<QPlainTextEdit>(window, QStringLiteral("txtUrl"));
}
inline QMenu *ContextMenu(const QObject *window) { return Child<QMenu>(window, QStringLiteral("TntPopupMenu1")); }

// The display the page on screen reports to.
inline IWebDisplay *Display(TMainWin *window)
{
    IWebDisplay *display = window->Recorder()->DisplayOf(window->ActiveWebFrame());
    if (!display)
        qFatal("The window shows no page");
    return display;
}

// The page stack of the page area: its current widget is the page on screen.
inline QStackedLayout *PageStack(const QObject *window)
{
    auto *stack = Child<QWidget>(window, QStringLiteral("panWebHost"))->findChild<QStackedLayout *>();
    if (!stack)
        qFatal("The window's page area has no page stack");
    return stack;
}

// Whether a selection change waits for the selection delay.
inline bool SelectionPending(const QObject *window)
{
    return Child<QTimer>(window, QStringLiteral("SelectionTimer"))->isActive();
}

// The status bar: StatusPanel0 holds the page's info, StatusPanel1 its
// status text.
inline QString InfoText(const QObject *window) { return Child<QLabel>(window, QStringLiteral("StatusPanel0"))->text(); }
inline QString StatusText(const QObject *window)
{
    return Child<QLabel>(window, QStringLiteral("StatusPanel1"))->text();
}

// The point of a click on the node's row in the view: the centre of its
// caption, or of the part of it that shows when the row is indented past
// the view's right edge (a deep node in a narrow view); for no node, empty
// space below the rows. The node is scrolled to first, its ancestors
// expanded, as the user would. None, with a warning, when the tree is not
// on screen or the point is not on the node's row.
inline std::optional<QPoint> RowPoint(TNodeTreeView *view, TWebTreeNode *node)
{
    if (!view->isVisible()) {
        qWarning("The tree is not on screen: show the window before clicking in it");
        return std::nullopt;
    }
    if (node && !view->viewport()->rect().contains(view->NodeRect(node)))
        view->ScrollToNode(node);
    QPoint pos = node ? view->NodeRect(node).center() : QPoint(5, view->viewport()->height() - 5);
    pos.setX(std::min(pos.x(), view->viewport()->width() - 5));
    if (!view->viewport()->rect().contains(pos) || view->NodeAt(pos) != node) {
        qWarning(node ? "The click's point is not on the node's row (is the node in the tree shown?)"
                      : "The click's point is not on empty space below the rows");
        return std::nullopt;
    }
    return pos;
}

// Asks for the tree's context menu with a right click, as the window system
// delivers one: the press on the viewport, then the context-menu event it
// raises there, then the release, which goes to the menu once it is open
// (it grabs the mouse) and does nothing there. At the centre of the node's
// row in the shown tree (none: empty space below the rows), which makes the
// node the context node. The window must be shown. Closes the menu again
// unless keepOpen. Returns false, with a warning, when the menu did not
// open for that node.
inline bool OpenContextMenu(TMainWin *window, TWebTreeNode *node, bool keepOpen = false, int timeoutMs = 5000)
{
    TNodeTreeView *view = ShownTree(window);
    const std::optional<QPoint> point = RowPoint(view, node);
    if (!point)
        return false;
    const QPoint pos = *point;
    QWidget *viewport = view->viewport();
    const QPoint global = viewport->mapToGlobal(pos);
    QTest::mousePress(viewport, Qt::RightButton, {}, pos);
    QContextMenuEvent request(QContextMenuEvent::Mouse, pos, global, Qt::NoModifier);
    QApplication::sendEvent(viewport, &request);
    QMenu *menu = ContextMenu(window);
    const bool opened = QTest::qWaitFor([menu] { return menu->isVisible(); }, timeoutMs);
    if (opened)
        QTest::mouseRelease(menu, Qt::RightButton, {}, menu->mapFromGlobal(global));
    else
        QTest::mouseRelease(viewport, Qt::RightButton, {}, pos);
    if (!opened) {
        qWarning("The context menu did not open");
        return false;
    }
    if (!keepOpen)
        menu->close();
    if (window->ContextNode() != node) {
        qWarning("The context menu opened for another node");
        return false;
    }
    return true;
}

// Selects the node in the shown tree with a left click on its row, and
// waits until the window has opened it after the selection delay. A node
// that is selected already is not clicked again (a click there begins
// editing its caption). The window must be shown. Returns false, with a
// warning, when it did not become the current node.
inline bool SelectNode(TMainWin *window, TWebTreeNode *node, int timeoutMs = 5000)
{
    TNodeTreeView *view = ShownTree(window);
    const std::optional<QPoint> point = RowPoint(view, node);
    if (!point)
        return false;
    const QPoint pos = *point;
    const bool selected = view->CurrentNode() == node && view->SelectedNode() == node;
    if (!selected)
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pos);
    if (!QTest::qWaitFor([&] { return !SelectionPending(window) && window->CurrentNode() == node; }, timeoutMs)) {
        qWarning("The selected node did not become the current node");
        return false;
    }
    return true;
}

// Edits the node's caption in place in the shown tree, as F2 or a click on
// the selected node begins it: types the text and presses Enter. Returns
// false, with a warning, when no editor opened or it did not close.
inline bool RenameNode(TMainWin *window, TWebTreeNode *node, const QString &text, int timeoutMs = 5000)
{
    TNodeTreeView *view = ShownTree(window);
    view->ScrollToNode(node);
    view->EditNode(node);
    QLineEdit *editor = nullptr;
    if (!QTest::qWaitFor([&] { return (editor = view->findChild<QLineEdit *>()) != nullptr; }, timeoutMs)) {
        qWarning("No caption editor opened");
        return false;
    }
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    if (!QTest::qWaitFor([view] { return !view->Editing(); }, timeoutMs)) {
        qWarning("The caption editor did not close");
        return false;
    }
    return true;
}

// Enter (or Ctrl+Enter) in the address bar. Returns whether the bar took the
// key as its command, which leaves its whole text selected. A key it left
// to the editor would have typed a line break in place of the selection,
// which the bar then takes out again: an emptied bar, or one without a
// selection.
inline bool PressEnter(TMainWin *window, bool ctrl = false)
{
    QPlainTextEdit *bar = AddressBar(window);
    const bool wasEmpty = bar->toPlainText().isEmpty();
    QTest::keyClick(bar, Qt::Key_Return, ctrl ? Qt::ControlModifier : Qt::NoModifier);
    const QString text = bar->toPlainText();
    return bar->textCursor().selectedText() == text && (wasEmpty || !text.isEmpty());
}

// Types the text into the address bar in place of what it holds.
inline void SetAddress(TMainWin *window, const QString &text) { AddressBar(window)->setPlainText(text); }

} // namespace Probe
