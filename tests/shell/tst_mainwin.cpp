// The main window's shell: layout, command captions and keys, context menu,
// view toggles, splitter rule and focus-dependent Delete shortcut.

#include "resources/builtin.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "support/windowfixture.h"
#include "support/windowprobe.h"
#include "shell/instancekeeper.h"
#include "tree/webtreenode.h"
#include "web/documentaddress.h"
#include "web/webframe.h"


#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

using namespace Qt::StringLiterals;

// Drives a main window through its actions, keys and widgets and checks what shows as a result. Qt
// Test calls init() before and cleanup() after each test function, and again for each row of a
// data table, so toggles, nodes and focus left by one run do not reach the next. Tests that need
// focus, visibility or final geometry call showAndActivate() first. Pages are not loaded: the
// browser control is a fake that records its navigations, and the tests compare that list.
class TestMainWin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test runs these slots in the order they are declared. A slot ending in _data is not run
    // as a test; it fills the table for the slot of the same name without the suffix.
    void layout();
    void progressIndicatorKeepsRightGap();
    void commandCaptionsAreWords();
    void shortcutKeysTriggerCommands_data();
    void shortcutKeysTriggerCommands();
    void contextMenuOrder();
    void contextRequestSetsContextNode();
    void singleToggle_data();
    void singleToggle();
    void fullView();
    void fullViewShowsWhatIsMissing();
    void statusPanelFollowsTreePane();
    void deepBranchStaysReadable_data();
    void deepBranchStaysReadable();
    void windowIcons();
    void splitterRule_data();
    void splitterRule();
    void splitterDragReachesRule();
    void deleteShortcutOnlyWhileTreeHasFocus();
    void addressBarKeys_data();
    void addressBarKeys();
    void typedAddressThatLoadsNoDocument_data();
    void typedAddressThatLoadsNoDocument();
    void captionEditGoesThroughWindow();
    void firstRootNodeOpensWhenShown();
    void destroyReleasesInstances();

private:
    // Must return void, because QVERIFY leaves its function with a plain return. A failure
    // therefore ends this helper, not the test that called it.
    void showAndActivate();
    QAction *action(const QString &name) const;
    TWebTreeNode *addRoot(const QString &url);

    TWindowFixture m_fx;
    // Turns null by itself when the window is destroyed. The window has WA_DeleteOnClose, and
    // destroyReleasesInstances() deletes it directly.
    QPointer<TMainWin> m_window;
};

void TestMainWin::initTestCase()
{
    // Has to happen before any window exists. initTestCase() runs once, ahead of the first init(),
    // so every frame the tests look into holds a FakeBrowserControl.
    TWindowFixture::UseFakeControl();
}

void TestMainWin::init()
{
    m_window = m_fx.Open();
}

void TestMainWin::cleanup()
{
    // Also runs after a failed test, and after destroyReleasesInstances(), where the window is
    // already gone by this point.
    m_fx.Close();
}

void TestMainWin::showAndActivate()
{
    QVERIFY(m_fx.ShowActive());
}

QAction *TestMainWin::action(const QString &name) const
{
    // The key is the object name, such as "aRename", not the caption a user reads.
    return Probe::Action(m_window, name);
}

TWebTreeNode *TestMainWin::addRoot(const QString &url)
{
    // A null parent makes the node a root. deepBranchStaysReadable() passes a parent and a caption
    // to the same call.
    return m_fx.Add(nullptr, url);
}

// Works in two stages: names, parents and defaults are checked on the window before it is shown,
// pixel sizes only afterwards, when the layouts have given the widgets their geometry.
void TestMainWin::layout()
{
    TMainWin &w = *m_window;
    QCOMPARE(w.windowTitle(), u"Loading..."_s);
    QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));

    // Every control is found by its name, in its place.
    auto *splitter = w.findChild<QSplitter *>(u"Splitter1"_s);
    // Leaves the test here if the lookup failed, since the next lines dereference the pointer.
    QVERIFY(splitter);
    QCOMPARE(splitter->orientation(), Qt::Horizontal);
    // Two panes have one usable handle between them, handle(1), which is the one the other tests
    // drag and watch.
    QCOMPARE(splitter->count(), 2);
    QCOMPARE(splitter->widget(0), w.findChild<QWidget *>(u"panLeft"_s));
    QCOMPARE(splitter->widget(1), w.findChild<QWidget *>(u"TntPanel2"_s));
    // findChild() searches all levels, so finding a widget does not say where it sits; comparing
    // the parent does.
    QCOMPARE(w.findChild<QAbstractItemView *>(u"TreeView1"_s)->parentWidget(), Probe::Child<QWidget>(&w, u"panLeft"_s));
    QCOMPARE(w.findChild<QWidget *>(u"panAddress"_s)->parentWidget(), Probe::Child<QWidget>(&w, u"TntPanel2"_s));
    QCOMPARE(w.findChild<QPlainTextEdit *>(u"txtUrl"_s)->parentWidget(), Probe::Child<QWidget>(&w, u"panAddress"_s));
    QCOMPARE(w.findChild<QWidget *>(u"panWebHost"_s)->parentWidget(), Probe::Child<QWidget>(&w, u"TntPanel2"_s));
    // QMainWindow::statusBar() creates an empty bar when none is set, so the lookup by name shows
    // that the named bar is the one in use.
    QCOMPARE(w.findChild<QStatusBar *>(u"StatusBar1"_s), w.statusBar());
    QCOMPARE(w.findChild<QLabel *>(u"StatusPanel0"_s), Probe::Child<QLabel>(&w, u"StatusPanel0"_s));
    QCOMPARE(w.findChild<QLabel *>(u"StatusPanel1"_s), Probe::Child<QLabel>(&w, u"StatusPanel1"_s));
    // The window itself is the parent, not the status bar, so the label's geometry is in window
    // coordinates. The gap computed in progressIndicatorKeepsRightGap() depends on that.
    QCOMPARE(w.findChild<QLabel *>(u"panProgress"_s)->parentWidget(), &w);
    QCOMPARE(Probe::Tree(&w)->indentation(), 19);
    QCOMPARE(Probe::Tree(&w)->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(Probe::AddressBar(&w)->lineWrapMode(), QPlainTextEdit::NoWrap);

    QVERIFY(w.TreeVisible() && w.AddressBarVisible() && w.StatusBarVisible());
    for (QAction *toggle : {Probe::Action(&w, u"aViewTree"_s), Probe::Action(&w, u"aViewAddress"_s), Probe::Action(&w, u"aViewStatus"_s)})
        QVERIFY2(toggle->isChecked(), qPrintable(toggle->objectName()));

    showAndActivate();
    // The tree pane keeps its width when the window grows; the page side takes the rest.
    QCOMPARE(Probe::Child<QWidget>(&w, u"panLeft"_s)->width(), 161);
    // The window system may apply a new size later, hence the wait on the width before the panes
    // are measured.
    w.resize(1000, 700);
    QTRY_COMPARE(w.width(), 1000);
    QCOMPARE(Probe::Child<QWidget>(&w, u"panLeft"_s)->width(), 161);
    QCOMPARE(Probe::Child<QLabel>(&w, u"StatusPanel0"_s)->width(), 162);
    QCOMPARE(Probe::Child<QWidget>(&w, u"panAddress"_s)->height(), 19);
    QCOMPARE(Probe::Child<QStatusBar>(&w, u"StatusBar1"_s)->height(), 19);
    // Both widgets have the same parent, so their y values can be compared directly: the address
    // bar lies above the page.
    QVERIFY(Probe::Child<QWidget>(&w, u"panAddress"_s)->y() < Probe::Child<QWidget>(&w, u"panWebHost"_s)->y());
    QVERIFY(Probe::Child<QLabel>(&w, u"StatusPanel1"_s)->width() > 300);

    QCOMPARE(Probe::Child<QLabel>(&w, u"panProgress"_s)->text(), u"..."_s);
    // isHidden() reads the widget's own flag, while isVisible() would also be false for a widget
    // whose window is not shown.
    QVERIFY(Probe::Child<QLabel>(&w, u"panProgress"_s)->isHidden());
    QCOMPARE(Probe::Child<QLabel>(&w, u"panProgress"_s)->y(), 2);
    QCOMPARE(Probe::Child<QLabel>(&w, u"panProgress"_s)->size(), QSize(25, 15));

    // Without an instance the page area shows its caption; an empty tree
    // selects nothing.
    auto *caption = Probe::Child<QWidget>(&w, u"panWebHost"_s)->findChild<QLabel *>();
    QVERIFY(caption && caption->isVisible());
    QCOMPARE(caption->text(), u"No page to display"_s);
    QCOMPARE(Probe::Tree(&w)->CurrentNode(), nullptr);
    QCOMPARE(w.CurrentNode(), nullptr);

    // An instance now fills the page area, so the caption has to give way.
    w.Keeper()->NewInstance(false);
    QTRY_VERIFY(!caption->isVisible());
}

// The gap runs from the label's left edge to the window's right edge. If the window is 800 wide
// and the label starts at 760, the gap is 40, and at a width of 950 the label must start at 910.
// The second resize starts from the widened window, so it asks for 150 less than the first width.
void TestMainWin::progressIndicatorKeepsRightGap()
{
    TMainWin &w = *m_window;
    showAndActivate();
    w.Keeper()->NewInstance(false);
    // The label starts out hidden; reporting progress is what brings it up.
    Probe::Display(&w)->DisplayProgress(u"12.5%"_s);
    QVERIFY(Probe::Child<QLabel>(&w, u"panProgress"_s)->isVisible());
    const int gap = w.width() - Probe::Child<QLabel>(&w, u"panProgress"_s)->geometry().left();
    w.resize(w.width() + 150, w.height());
    QTRY_COMPARE(w.width() - Probe::Child<QLabel>(&w, u"panProgress"_s)->geometry().left(), gap);
    w.resize(w.width() - 300, w.height());
    QTRY_COMPARE(w.width() - Probe::Child<QLabel>(&w, u"panProgress"_s)->geometry().left(), gap);
    QCOMPARE(Probe::Child<QLabel>(&w, u"panProgress"_s)->y(), 2);
}

// Menus and shortcut lists show a command's caption: words, never the name
// the code knows it by.
void TestMainWin::commandCaptionsAreWords()
{
    const QList<QAction *> commands = m_window->actions();
    // Without a lower bound, an empty list would let the loop below pass without checking a thing.
    QVERIFY(commands.size() > 20);
    for (QAction *a : commands) {
        // The message prints the other property, because the one under test is empty when the
        // check fails.
        QVERIFY2(!a->objectName().isEmpty(), qPrintable(a->text()));
        QVERIFY2(!a->text().isEmpty(), qPrintable(a->objectName()));
        QVERIFY2(a->text() != a->objectName(), qPrintable(a->objectName()));
    }
}

// Each row names an action and the key that must trigger it. An action with several shortcuts has
// a row for each: aFocusUrl, for one, answers to F4, Ctrl+L and Alt+D. The key travels as an int
// and is cast back to Qt::Key for the click.
void TestMainWin::shortcutKeysTriggerCommands_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    QTest::newRow("F2") << u"aRename"_s << int(Qt::Key_F2) << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl+T") << u"aNewBrowser"_s << int(Qt::Key_T) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("F7") << u"aPreReadSelection"_s << int(Qt::Key_F7) << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl+F9") << u"aExportChildren"_s << int(Qt::Key_F9) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("F5") << u"aRefresh"_s << int(Qt::Key_F5) << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl+F") << u"aFind"_s << int(Qt::Key_F) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+Shift+F") << u"aFilterTree"_s << int(Qt::Key_F)
                                  << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier);
    // On many keyboards plus is typed with Shift on the equals key. The next row covers the same
    // key pressed without Shift.
    QTest::newRow("Ctrl+plus") << u"aZoomIn"_s << int(Qt::Key_Plus) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+=") << u"aZoomIn"_s << int(Qt::Key_Equal) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+minus") << u"aZoomOut"_s << int(Qt::Key_Minus) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+0") << u"aZoomReset"_s << int(Qt::Key_0) << Qt::KeyboardModifiers(Qt::ControlModifier);
    // F11 serves four actions, told apart by the modifier alone, so a match that ignored modifiers
    // would trigger the wrong one.
    QTest::newRow("Ctrl+F11") << u"aViewTree"_s << int(Qt::Key_F11) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Shift+F11") << u"aViewAddress"_s << int(Qt::Key_F11) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Alt+F11") << u"aViewStatus"_s << int(Qt::Key_F11) << Qt::KeyboardModifiers(Qt::AltModifier);
    QTest::newRow("F11") << u"aFullView"_s << int(Qt::Key_F11) << Qt::KeyboardModifiers();
    QTest::newRow("F3") << u"aFocusTree"_s << int(Qt::Key_F3) << Qt::KeyboardModifiers();
    QTest::newRow("F4") << u"aFocusUrl"_s << int(Qt::Key_F4) << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl+L") << u"aFocusUrl"_s << int(Qt::Key_L) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Alt+D") << u"aFocusUrl"_s << int(Qt::Key_D) << Qt::KeyboardModifiers(Qt::AltModifier);
    QTest::newRow("Ctrl+R") << u"aRefresh"_s << int(Qt::Key_R) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+P") << u"aPrint"_s << int(Qt::Key_P) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+S") << u"aSavePage"_s << int(Qt::Key_S) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("F12") << u"aDevTools"_s << int(Qt::Key_F12) << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl+Shift+I") << u"aDevTools"_s << int(Qt::Key_I)
                                  << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Alt+Left") << u"aBack"_s << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::AltModifier);
    QTest::newRow("Alt+Right") << u"aForward"_s << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::AltModifier);
}

void TestMainWin::shortcutKeysTriggerCommands()
{
    QFETCH(QString, name);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    showAndActivate();
    // Created once for both rounds, so the count adds up: 1 after the key in the tree, 2 after the
    // key in the address bar.
    QSignalSpy triggered(action(name), &QAction::triggered);
    // The window's shortcuts work from the tree and from the address bar,
    // which takes other keys as text.
    int expected = 0;
    for (QWidget *from : {static_cast<QWidget *>(Probe::Tree(m_window)), static_cast<QWidget *>(Probe::AddressBar(m_window))}) {
        // The first round may have hidden a pane. F11 pressed in the tree hides both, and a hidden
        // address bar could not take the focus for the second round.
        m_window->SetTreeVisible(true);
        m_window->SetAddressBarVisible(true);
        from->setFocus();
        QTRY_VERIFY2(from->hasFocus(), qPrintable(from->objectName()));
        QTest::keyClick(from, Qt::Key(key), modifiers);
        // Fails both when the key did nothing and when it fired twice. The increment belongs in
        // QVERIFY2, which evaluates its condition once; a QTRY macro would repeat it at every
        // poll.
        QVERIFY2(triggered.size() == ++expected, qPrintable(from->objectName()));
    }
}

void TestMainWin::contextMenuOrder()
{
    // Turns a menu into a list of strings, so that one comparison covers content and order: "-"
    // for a separator, the caption for a submenu, the object name for a command.
    auto describe = [](const QMenu *menu) {
        QStringList items;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                items << u"-"_s;
            else if (a->menu())
                items << a->text();
            else
                items << a->objectName();
        }
        return items;
    };
    QCOMPARE(Probe::ContextMenu(m_window)->parent(), m_window.data());
    QCOMPARE(describe(Probe::ContextMenu(m_window)),
             QStringList({u"aSetIcon"_s, u"aMarkUnread"_s, u"Other"_s, u"-"_s, u"aRename"_s, u"aCopyURL"_s,
                          u"aCopyHTML"_s, u"-"_s, u"aDelete"_s, u"-"_s, u"aSettings"_s}));
    // Index 2 is the entry "Other" in the list above, and its submenu must be the one found by
    // name.
    QCOMPARE(Probe::ContextMenu(m_window)->actions().at(2)->menu(), Probe::Child<QMenu>(m_window, u"OtherMenu"_s));
    QCOMPARE(describe(Probe::Child<QMenu>(m_window, u"OtherMenu"_s)),
             QStringList({u"aNewBrowser"_s, u"aNewBranch"_s, u"-"_s, u"aPreReadSelection"_s, u"aExportChildren"_s,
                          u"aImportList"_s, u"aImportBookmarks"_s, u"-"_s, u"aDeleteChildren"_s}));
}

void TestMainWin::contextRequestSetsContextNode()
{
    TMainWin &w = *m_window;
    addRoot(u"http://h/one"_s);
    TWebTreeNode *second = addRoot(u"http://h/two"_s);
    showAndActivate();

    // Taken after the window is shown, when the rows have their places. The point is in viewport
    // coordinates, as the signal expects.
    const QPoint onSecond = Probe::Tree(&w)->NodeRect(second).center();
    // Read before the request. Showing the window selects the first root, so the request lands on
    // a different node than the selected one.
    TWebTreeNode *selected = Probe::Tree(&w)->CurrentNode();
    Q_EMIT Probe::Tree(&w)->customContextMenuRequested(onSecond);
    QCOMPARE(w.ContextNode(), second);
    // The selection stays where it was.
    QCOMPARE(Probe::Tree(&w)->CurrentNode(), selected);
    // The checks above ran while the menu was on its way, so the handler must not block until the
    // menu closes, as exec() would.
    QTRY_VERIFY(Probe::ContextMenu(&w)->isVisible());
    Probe::ContextMenu(&w)->close();

    // Five pixels above the viewport's bottom edge lies below both rows. A request on empty space
    // clears the context node, yet the menu still opens.
    Q_EMIT Probe::Tree(&w)->customContextMenuRequested(QPoint(5, Probe::Tree(&w)->viewport()->height() - 5));
    QCOMPARE(w.ContextNode(), nullptr);
    QTRY_VERIFY(Probe::ContextMenu(&w)->isVisible());
    Probe::ContextMenu(&w)->close();
}

void TestMainWin::singleToggle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pane");

    QTest::newRow("tree pane, Ctrl+F11") << u"aViewTree"_s << u"panLeft"_s;
    QTest::newRow("address bar, Shift+F11") << u"aViewAddress"_s << u"panAddress"_s;
    QTest::newRow("status bar, Alt+F11") << u"aViewStatus"_s << u"StatusBar1"_s;
}

// The checks follow trigger() without waiting, so the pane and the check mark must both change
// within that call.
void TestMainWin::singleToggle()
{
    QFETCH(QString, name);
    QFETCH(QString, pane);

    TMainWin &w = *m_window;
    showAndActivate();
    QAction *toggle = action(name);
    QWidget *widget = w.findChild<QWidget *>(pane);
    QVERIFY(widget->isVisible());

    toggle->trigger();
    QVERIFY(!widget->isVisible());
    QVERIFY(!toggle->isChecked());
    toggle->trigger();
    QVERIFY(widget->isVisible());
    QVERIFY(toggle->isChecked());

    // Only the toggled pane changed.
    QVERIFY(w.TreeVisible() && w.AddressBarVisible() && w.StatusBarVisible());
}

// With all three panes showing, the command hides all of them, and a second trigger shows them
// again. The window's getters, the widgets' own flags and the check marks of the single toggles
// have to agree after each step.
void TestMainWin::fullView()
{
    TMainWin &w = *m_window;
    showAndActivate();

    Probe::Action(&w, u"aFullView"_s)->trigger();
    QVERIFY(!w.TreeVisible() && !w.AddressBarVisible() && !w.StatusBarVisible());
    QVERIFY(Probe::Child<QWidget>(&w, u"panLeft"_s)->isHidden() && Probe::Child<QWidget>(&w, u"panAddress"_s)->isHidden() && Probe::Child<QStatusBar>(&w, u"StatusBar1"_s)->isHidden());
    QVERIFY(!Probe::Action(&w, u"aViewTree"_s)->isChecked() && !Probe::Action(&w, u"aViewAddress"_s)->isChecked() && !Probe::Action(&w, u"aViewStatus"_s)->isChecked());
    // The splitter handle goes with the tree pane.
    QTRY_VERIFY(!Probe::Child<QSplitter>(&w, u"Splitter1"_s)->handle(1)->isVisible());

    Probe::Action(&w, u"aFullView"_s)->trigger();
    QVERIFY(w.TreeVisible() && w.AddressBarVisible() && w.StatusBarVisible());
    QVERIFY(Probe::Child<QWidget>(&w, u"panLeft"_s)->isVisible() && Probe::Child<QWidget>(&w, u"panAddress"_s)->isVisible() && Probe::Child<QStatusBar>(&w, u"StatusBar1"_s)->isVisible());
    QVERIFY(Probe::Action(&w, u"aViewTree"_s)->isChecked() && Probe::Action(&w, u"aViewAddress"_s)->isChecked() && Probe::Action(&w, u"aViewStatus"_s)->isChecked());
    // The handle returns with the pane; waiting allows the splitter to update it in a later event.
    QTRY_VERIFY(Probe::Child<QSplitter>(&w, u"Splitter1"_s)->handle(1)->isVisible());
}

// Full view does not flip each pane separately. With tree and address bar showing and the status
// bar hidden, it shows all three instead of swapping their states.
void TestMainWin::fullViewShowsWhatIsMissing()
{
    TMainWin &w = *m_window;
    showAndActivate();
    Probe::Action(&w, u"aViewStatus"_s)->trigger();
    QVERIFY(!w.StatusBarVisible());

    Probe::Action(&w, u"aFullView"_s)->trigger();
    QVERIFY(w.TreeVisible() && w.AddressBarVisible() && w.StatusBarVisible());
    QVERIFY(Probe::Child<QWidget>(&w, u"panLeft"_s)->isVisible() && Probe::Child<QWidget>(&w, u"panAddress"_s)->isVisible() && Probe::Child<QStatusBar>(&w, u"StatusBar1"_s)->isVisible());
}

// The first status panel is 90 wide while the tree pane is hidden. When the pane is shown again,
// the panel gets the pane's width plus 2: 161 gives 163, and 240 gives 242.
void TestMainWin::statusPanelFollowsTreePane()
{
    TMainWin &w = *m_window;
    showAndActivate();
    w.SetTreeVisible(false);
    QCOMPARE(Probe::Child<QLabel>(&w, u"StatusPanel0"_s)->width(), 90);
    w.SetTreeVisible(true);
    QCOMPARE(Probe::Child<QLabel>(&w, u"StatusPanel0"_s)->width(), 163);
    QTRY_COMPARE(Probe::Child<QWidget>(&w, u"panLeft"_s)->width(), 161);

    // After the pane was resized, showing it again uses its width then.
    Probe::Child<QSplitter>(&w, u"Splitter1"_s)->setSizes({240, 500});
    // setSizes() does not emit splitterMoved, so the width checked below comes from hiding and
    // showing the pane, not from the drag rule.
    QTRY_COMPARE(Probe::Child<QWidget>(&w, u"panLeft"_s)->width(), 240);
    Probe::Action(&w, u"aViewTree"_s)->trigger();
    QCOMPARE(Probe::Child<QLabel>(&w, u"StatusPanel0"_s)->width(), 90);
    Probe::Action(&w, u"aViewTree"_s)->trigger();
    QCOMPARE(Probe::Child<QLabel>(&w, u"StatusPanel0"_s)->width(), 242);
}

// A branch that grows by following links gets deep: in the tree pane at its
// width of a new window, every row leaves its caption room for ten characters
// beside its image, and each level still starts right of the one above it.
// Deeper than the levels can narrow, the current row has that room, the view
// scrolled sideways to it, and the root, made current, shows its arrow again.
// The deepest parent's arrow still folds it.
void TestMainWin::deepBranchStaysReadable_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("everyRow"); // else only the current row has room
    QTest::newRow("10 levels") << 10 << true;
    QTest::newRow("20 levels") << 20 << true;
    QTest::newRow("40 levels") << 40 << false;
}

// Builds a single chain, selects its last node, measures the rows, then folds the deepest parent
// and goes back to the root.
void TestMainWin::deepBranchStaysReadable()
{
    QFETCH(int, levels);
    QFETCH(bool, everyRow);
    // Rows must lie wholly inside the viewport, so the window has to be high enough to show twenty
    // of them at once.
    m_window->resize(1280, 900);
    showAndActivate();
    TNodeTreeView *tree = Probe::Tree(m_window);
    QList<TWebTreeNode *> chain;
    // Each node becomes the child of the one before it; only the first gets a null parent.
    for (int i = 0; i < levels; ++i)
        chain << m_fx.Add(chain.isEmpty() ? nullptr : chain.last(), u"http://h/%1"_s.arg(i),
                          u"Reference manual, section %1"_s.arg(i));
    TWebTreeNode *deepest = chain.last();
    tree->SetCurrentNode(deepest);
    // The window follows the tree's selection with a delay, so its current node is awaited.
    QTRY_COMPARE(m_window->CurrentNode(), deepest);

    const QRect area = tree->viewport()->rect();
    // The least width in pixels for the text: at an average character width of 7, ten characters
    // need 70.
    const int chars = TNodeTreeView::CaptionChars * tree->fontMetrics().averageCharWidth();
    // With everyRow the loop starts at the root. For 40 levels without it, the loop looks only at
    // index 39, the current row.
    for (int i = everyRow ? 0 : levels - 1; i < levels; ++i) {
        const QRect caption = tree->NodeRect(chain[i]);
        QVERIFY2(area.contains(caption), qPrintable(chain[i]->Caption()));
        // Where the item delegate writes the text, beside the image.
        QStyleOptionViewItem option;
        // initFrom() sets the rectangle to that of the whole widget, so the row's own rectangle
        // must be assigned after it.
        option.initFrom(tree);
        option.rect = caption;
        // The decoration flag and size make the style set space aside for the image. Without them
        // the text area would come out wider than what is painted.
        option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
        option.decorationSize = tree->iconSize();
        option.text = chain[i]->Caption();
        const QRect text =
                tree->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, tree);
        QVERIFY2(text.width() >= chars,
                 qPrintable(u"%1: %2 px for the text, %3 wanted"_s.arg(chain[i]->Caption())
                                    .arg(text.width())
                                    .arg(chars)));
    }
    // Checked for every pair, also those scrolled out of sight, since scrolling sideways shifts
    // all rows by the same amount.
    for (int i = 1; i < levels; ++i)
        QVERIFY(tree->NodeRect(chain[i]).left() > tree->NodeRect(chain[i - 1]).left());

    // The second to last node is the deepest one that has a child, and so an arrow.
    TWebTreeNode *parent = chain[levels - 2];
    const QRect above = tree->NodeRect(parent);
    // The arrow sits in the indentation left of the row. With a row starting at 100 and an
    // indentation of 19, the click goes to x = 91. It is sent to the viewport, which receives an
    // item view's mouse events.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(above.left() - tree->indentation() / 2, above.center().y()));
    QVERIFY(!parent->Expanded());
    // Folding hides the deepest row, but the window must still hold that node as current.
    QCOMPARE(m_window->CurrentNode(), deepest);
    tree->SetCurrentNode(chain.first());
    // The root starts exactly one indentation in, which leaves room for its arrow. A view still
    // scrolled sideways would give a smaller value.
    QCOMPARE(tree->NodeRect(chain.first()).left(), tree->indentation());
}

void TestMainWin::windowIcons()
{
    // QIcon has no equality operator, so both icons are compared as 16 by 16 images.
    const QImage mainIcon = Builtin::WindowIcon(u"ico_main"_s).pixmap(16, 16).toImage();
    const QImage satelliteIcon = Builtin::WindowIcon(u"ico_sat"_s).pixmap(16, 16).toImage();
    // With no image, or two equal ones, the comparisons below could not tell which icon is shown.
    if (mainIcon.isNull() || mainIcon == satelliteIcon)
        QSKIP("the built-in window icons are not available in this build");

    TMainWin &w = *m_window;
    auto shown = [&w] { return w.windowIcon().pixmap(16, 16).toImage(); };
    QCOMPARE(shown(), mainIcon);
    w.MakeSatellite(false);
    QCOMPARE(shown(), satelliteIcon);
    QVERIFY(!w.TreeVisible());
    QVERIFY(w.WebFrame());
    // Showing the tree turns the satellite's icon into the main one. Hiding the tree again does
    // not bring the satellite icon back.
    Probe::Action(&w, u"aViewTree"_s)->trigger();
    QCOMPARE(shown(), mainIcon);
    Probe::Action(&w, u"aViewTree"_s)->trigger();
    QCOMPARE(shown(), mainIcon);
}

// Positions below 32 give the status panel a fixed width of 180; from 32 on it takes the position
// itself. The rows 31 and 32 stand on either side of that limit.
void TestMainWin::splitterRule_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("panelWidth");

    QTest::newRow("collapsed") << 0 << 180;
    QTest::newRow("20") << 20 << 180;
    QTest::newRow("31") << 31 << 180;
    QTest::newRow("32") << 32 << 32;
    QTest::newRow("200") << 200 << 200;
}

// Only the signal is sent, so the handle does not move; this tests the window's answer to a
// reported position. splitterDragReachesRule() covers the way from the mouse to the signal.
void TestMainWin::splitterRule()
{
    QFETCH(int, pos);
    QFETCH(int, panelWidth);

    // As the splitter reports a drag of its handle.
    Q_EMIT Probe::Child<QSplitter>(m_window, u"Splitter1"_s)->splitterMoved(pos, 1);
    QCOMPARE(Probe::Child<QLabel>(m_window, u"StatusPanel0"_s)->width(), panelWidth);
}

void TestMainWin::splitterDragReachesRule()
{
    TMainWin &w = *m_window;
    showAndActivate();
    QSplitterHandle *handle = Probe::Child<QSplitter>(&w, u"Splitter1"_s)->handle(1);
    // Sends press, move and release straight to the handle, so the real splitter moves and reports
    // its position.
    auto drag = [&](int targetX) {
        const QPoint grip = handle->rect().center();
        // Adding the grip's offset makes the handle's left edge land on targetX, not the pointer.
        // With a grip at x = 2, a target of 200 puts the pointer at 202 and leaves the pane 200
        // wide.
        const QPoint target = Probe::Child<QSplitter>(&w, u"Splitter1"_s)->mapToGlobal(QPoint(targetX + grip.x(), grip.y()));
        QMouseEvent press(QEvent::MouseButtonPress, grip, handle->mapToGlobal(grip), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        const QPoint local = handle->mapFromGlobal(target);
        // A move names no button as its cause but lists the left one as held; the splitter handle
        // follows only while it is held.
        QMouseEvent move(QEvent::MouseMove, local, target, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local, target, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
    };

    drag(200);
    QCOMPARE(Probe::Child<QWidget>(&w, u"panLeft"_s)->width(), 200);
    QCOMPARE(Probe::Child<QLabel>(&w, u"StatusPanel0"_s)->width(), 200);

    // Dragged to the edge, the tree pane collapses.
    drag(2);
    // A position of 2 is below the limit of 32, so the panel takes its fixed width.
    QCOMPARE(Probe::Child<QLabel>(&w, u"StatusPanel0"_s)->width(), 180);
}

// The Delete action has its key only while the tree has the focus. Otherwise the window's shortcut
// would take the key from the address bar, where it has to edit text.
void TestMainWin::deleteShortcutOnlyWhileTreeHasFocus()
{
    TMainWin &w = *m_window;
    QVERIFY(Probe::Action(&w, u"aDelete"_s)->shortcut().isEmpty());
    showAndActivate();
    QSignalSpy deletes(Probe::Action(&w, u"aDelete"_s), &QAction::triggered);

    // In the address bar the Delete key edits text.
    Probe::AddressBar(&w)->setFocus();
    QTRY_VERIFY(Probe::AddressBar(&w)->hasFocus());
    QVERIFY(Probe::Action(&w, u"aDelete"_s)->shortcut().isEmpty());
    Probe::AddressBar(&w)->setPlainText(u"ab"_s);
    // With the cursor before "ab", Delete removes the "a" and leaves "b", which proves that the
    // key reached the editor.
    Probe::AddressBar(&w)->moveCursor(QTextCursor::Start);
    QTest::keyClick(Probe::AddressBar(&w), Qt::Key_Delete);
    QCOMPARE(Probe::AddressBar(&w)->toPlainText(), u"b"_s);
    QCOMPARE(deletes.size(), 0);

    Probe::Tree(&w)->setFocus();
    QTRY_VERIFY(Probe::Tree(&w)->hasFocus());
    QCOMPARE(Probe::Action(&w, u"aDelete"_s)->shortcut(), QKeySequence(Qt::Key_Delete));
    QTest::keyClick(Probe::Tree(&w), Qt::Key_Delete);
    QCOMPARE(deletes.size(), 1);

    // The context menu does not take the tree's focus away.
    Q_EMIT Probe::Tree(&w)->customContextMenuRequested(QPoint(5, 5));
    QTRY_VERIFY(Probe::ContextMenu(&w)->isVisible());
    // An opening popup sends the focus widget a focus-out event with a popup reason, and the
    // shortcut must outlast it.
    QCOMPARE(Probe::Action(&w, u"aDelete"_s)->shortcut(), QKeySequence(Qt::Key_Delete));
    Probe::ContextMenu(&w)->close();

    // F4 hands the focus to the address bar, F3 back to the tree.
    Probe::Action(&w, u"aFocusUrl"_s)->trigger();
    QTRY_VERIFY(Probe::AddressBar(&w)->hasFocus());
    QVERIFY(Probe::Action(&w, u"aDelete"_s)->shortcut().isEmpty());
    Probe::Action(&w, u"aFocusTree"_s)->trigger();
    QTRY_VERIFY(Probe::Tree(&w)->hasFocus());
    QCOMPARE(Probe::Action(&w, u"aDelete"_s)->shortcut(), QKeySequence(Qt::Key_Delete));
}

// The main Enter key arrives as Key_Return, the keypad's as Key_Enter with a modifier of its own,
// so each needs a row.
void TestMainWin::addressBarKeys_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("key");

    QTest::newRow("Enter") << Qt::KeyboardModifiers() << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << Qt::KeyboardModifiers(Qt::KeypadModifier) << int(Qt::Key_Enter);
    QTest::newRow("Ctrl+Enter") << Qt::KeyboardModifiers(Qt::ControlModifier) << int(Qt::Key_Return);
}

void TestMainWin::addressBarKeys()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, key);

    TMainWin &w = *m_window;
    showAndActivate();
    Probe::AddressBar(&w)->setFocus();
    QTRY_VERIFY(Probe::AddressBar(&w)->hasFocus());
    // Typed as single keys into an address bar that is still empty; other text in it would break
    // the comparisons below.
    QTest::keyClicks(Probe::AddressBar(&w), u"http://h/typed"_s);
    QTest::keyClick(Probe::AddressBar(&w), Qt::Key(key), modifiers);

    // The key opens the address and inserts no line break.
    QCOMPARE(Probe::AddressBar(&w)->toPlainText(), u"http://h/typed"_s);
    // The test created no instance, so opening the address must have made one.
    QVERIFY(w.WebFrame());
    auto *control = qobject_cast<FakeBrowserControl *>(w.WebFrame()->Web1());
    QVERIFY(control);
    QCOMPARE(control->navigations, QStringList{u"http://h/typed"_s});
    QCOMPARE(Probe::AddressBar(&w)->textCursor().selectedText(), u"http://h/typed"_s);

    // A double click selects the whole address.
    Probe::AddressBar(&w)->moveCursor(QTextCursor::End);
    // The selection left by Enter has to be gone first, or it would satisfy the check after the
    // double click.
    QVERIFY(!Probe::AddressBar(&w)->textCursor().hasSelection());
    // A plain text edit would select just the word under the pointer; here the result must be the
    // whole address.
    QTest::mouseDClick(Probe::AddressBar(&w)->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(Probe::AddressBar(&w)->textCursor().selectedText(), u"http://h/typed"_s);
}

// A typed data or engine address opens nothing and becomes no node;
// the page on screen and its node stay.
void TestMainWin::typedAddressThatLoadsNoDocument_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("data") << u"data:text/html,<b>x</b>"_s;
    QTest::newRow("engine page") << u"chrome://gpu"_s;
}

void TestMainWin::typedAddressThatLoadsNoDocument()
{
    QFETCH(QString, typed);
    TMainWin &w = *m_window;
    showAndActivate();
    // The built-in pages' scheme is one the address rule lets through.
    QCOMPARE(QStringView(OwnScheme).toString(), QString::fromLatin1(Builtin::SchemeName));
    w.Keeper()->NewInstance(false);
    // Reporting a navigation gives the window a node for the page without addRoot().
    Probe::Display(&w)->DisplayNavigate(u"http://h/page"_s);
    TWebTreeNode *page = w.CurrentNode();
    QVERIFY(page);
    QVERIFY(Probe::SelectNode(&w, page));
    QCOMPARE(w.CurrentNode(), page);
    auto *control = qobject_cast<FakeBrowserControl *>(page->WebFrame()->Web1());
    // Copied after the setup, so any entry added later comes from the typed address.
    const QStringList navigations = control->navigations;
    // Plain Enter first, then Ctrl+Enter. The address is set anew each time, and the second round
    // starts from a state the first must not have changed.
    for (bool ctrl : {false, true}) {
        Probe::SetAddress(&w, typed);
        QVERIFY(Probe::PressEnter(&w, ctrl));
        QCOMPARE(w.Nodes()->NodeCount(), 1);
        QCOMPARE(w.CurrentNode(), page);
        QCOMPARE(control->navigations, navigations);
        // The search covers all levels below the window, so an extra frame would be counted
        // wherever it was put.
        QCOMPARE(w.findChildren<TWebFrame *>().size(), 1);
        // The refusal has to leave a message in the status bar.
        QVERIFY(!Probe::StatusText(&w).isEmpty());
    }
}

void TestMainWin::captionEditGoesThroughWindow()
{
    TMainWin &w = *m_window;
    TWebTreeNode *node = addRoot(u"http://h/page"_s);
    showAndActivate();

    Probe::Tree(&w)->EditNode(node);
    QLineEdit *editor = nullptr;
    // The editor may appear later, so the assignment stands inside the polled condition and the
    // lookup is repeated until it finds one.
    QTRY_VERIFY((editor = Probe::Tree(&w)->findChild<QLineEdit *>()) != nullptr);
    editor->setText(u"My name"_s);
    QTest::keyClick(editor, Qt::Key_Return);

    // The delegate commits on a queued call.
    QTRY_COMPARE(node->Caption(), u"My name"_s);
    // The typed text must be stored as the node's custom caption, not merely shown.
    QCOMPARE(node->CustomCaption(), u"My name"_s);
}

void TestMainWin::firstRootNodeOpensWhenShown()
{
    TMainWin &w = *m_window;
    TWebTreeNode *first = addRoot(u"http://h/one"_s);
    addRoot(u"http://h/two"_s);
    // Adding nodes to a window that is not shown opens none of them.
    QCOMPARE(w.CurrentNode(), nullptr);

    showAndActivate();
    QCOMPARE(Probe::Tree(&w)->CurrentNode(), first);
    // The delayed selection change opens it in an instance.
    QTRY_COMPARE(w.CurrentNode(), first);
    QVERIFY(first->WebFrame());
    auto *control = qobject_cast<FakeBrowserControl *>(first->WebFrame()->Web1());
    // One entry means that selecting the node navigated exactly once.
    QCOMPARE(control->navigations, QStringList{u"http://h/one"_s});

    // Showing the window again selects nothing anew.
    Probe::Tree(&w)->SetCurrentNode(w.Nodes()->Root(1));
    // Roots are counted from zero, so this is the second one. Were the first-show selection to run
    // again, the tree would jump back to Root(0).
    QTRY_COMPARE(w.CurrentNode(), w.Nodes()->Root(1));
    w.hide();
    w.show();
    QCOMPARE(Probe::Tree(&w)->CurrentNode(), w.Nodes()->Root(1));
}

// Sets up two frames, one held by a node and one held by the window, and expects both to go with
// the window.
void TestMainWin::destroyReleasesInstances()
{
    TMainWin &w = *m_window;
    TWebTreeNode *node = addRoot(u"http://h/one"_s);
    w.Keeper()->NewInstance(false);
    showAndActivate();
    // Showing the window selects the only root, which then opens in an instance; that frame is the
    // one the node holds.
    QTRY_COMPARE(w.CurrentNode(), node);
    QPointer<TWebFrame> onNode = node->WebFrame();
    // A second instance of the window's own; the first stays parked.
    w.Keeper()->NewInstance(false);
    QPointer<TWebFrame> own = w.WebFrame();
    // Both pointers must be set and differ, otherwise the null checks at the end would prove
    // nothing.
    QVERIFY(own && onNode && own != onNode);
    QCOMPARE(node->WebFrame(), onNode.data());

    // From here on the reference w is dead; only the QPointers may still be read.
    delete m_window;
    // Checked without waiting, so the frames must be destroyed within the window's destructor. One
    // left to deleteLater() would still exist here.
    QVERIFY(own.isNull());
    QVERIFY(onNode.isNull());
}

// Supplies main() with an application object. The moc output is included after it because a class
// with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestMainWin)
#include "tst_mainwin.moc"
