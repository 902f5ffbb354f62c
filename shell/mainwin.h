#pragma once

#include "shell/pagerecorder.h"
#include "shell/shownchildren.h"
#include "tree/nodemodel.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>

class QAction;
class QDialog;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QStackedLayout;
class QStatusBar;
class TBrowserControl;
class TSessionJournal;
class TStoreWriter;
struct TSessionState;
struct TStoredSession;
class TFilterKeys;
class TInstanceKeeper;
class TNodeTreeView;
class TPageCommands;
class TTreeCommands;
class TTreeFilterView;
class TWebFrame;
class TWebTreeNode;

// The program's top-level window: a tree of pages on the left, the address
// bar and the page area on the right, a status bar below. It keeps the
// layout, the view toggles, the address bar, the selection delay, satellites
// and the kept session, and it is made of objects of their own concern: the
// page recorder (shell/pagerecorder.*), which turns what its browser
// instances report into nodes and holds the instances through its keeper
// (shell/instancekeeper.*); the tree's commands with its context menu
// (TTreeCommands, shell/treecommands.*); and the commands on the page on
// screen (TPageCommands, shell/pagecommands.*). These reach the window
// through its public methods and signals only.
// Its own code is split by concern: mainwin.cpp (layout, the window's
// commands, view toggles), mainwin_display.cpp (what the page on screen
// shows), mainwin_instances.cpp (opening the node picked in the tree),
// mainwin_addressbar.cpp, mainwin_filter.cpp (the tree filter),
// mainwin_steps.cpp (back and forward), mainwin_satellite.cpp (satellite
// windows, the status bar's allowance), mainwin_store.cpp (the kept tree).
//
// Its widgets, actions and handlers are private; each widget and action
// carries its member's name as its objectName, by which tests and
// benchmarks find them (tests/support/windowprobe.h). Public is what code
// outside the window calls, read-only queries, and the few methods its
// commands objects use.
class TMainWin : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainWin(QWidget *parent = nullptr);
    ~TMainWin() override;

    // View toggles.
    void SetTreeVisible(bool visible);
    void SetAddressBarVisible(bool visible);
    void SetStatusBarVisible(bool visible);
    bool TreeVisible() const { return FTreeVisible; }
    bool AddressBarVisible() const { return FAddressBarVisible; }
    bool StatusBarVisible() const { return FStatusBarVisible; }

    // Satellite windows (allowed pop-ups). MakeSatellite prepares the window:
    // satellite icon, tree pane hidden, a fresh own instance without a page
    // whose page may close and resize this window when installHooks is set;
    // returns that instance's control, to load the pop-up into.
    TBrowserControl *MakeSatellite(bool installHooks);
    // A new satellite window, shown; returns the control that is to load the
    // pop-up.
    static TBrowserControl *OpenSatellite();
    void SatelliteWebResize(TWebFrame *sender, quint16 &newWidth, quint16 &newHeight);
    void SatelliteWebClose(TWebFrame *sender);

    // Browser instances and node switching.
    // The recorder turns the instances' reports into nodes; its keeper holds
    // the instances.
    TPageRecorder *Recorder() const { return m_recorder; }
    TInstanceKeeper *Keeper() const { return m_keeper; }
    TWebFrame *WebFrame() const;
    TWebTreeNode *CurrentNode() const;
    void CreateInitialInstance();
    TWebFrame *ActiveWebFrame() const;
    // The start page: start.html beside the executable, else the intro page.
    static QString StartPageAddress();

    // The node the tree commands act on (the last context-menu request), or
    // null when there is none or it has gone since: it is kept by id, so it
    // never refers to a deleted node.
    TWebTreeNode *ContextNode() const;
    // The tree of pages the view shows.
    TNodeModel *Nodes() const { return m_nodes; }

    // Opens a dialog of the window's commands (the save dialogs, the icon
    // chooser, printing, the settings and what they ask) modal to its window
    // and returns at once: no dialog runs an event loop of its own, under
    // which its window could be closed and freed (a page that closes its
    // satellite, SIGTERM, a logout). The command goes on in a slot of the
    // dialog's finished(), and finds what it acts on again by id or
    // QPointer. A dialog is a child of the window and goes with it. Tests
    // replace it to answer the dialog at once, later, or never.
    using DialogOpener = std::function<void(QDialog *dialog)>;
    static DialogOpener OpenDialog;
    // Asks for a path with dialog, opened by OpenDialog and deleted once it
    // closes: chosen gets the path picked, or an empty one when the user
    // cancelled; it is never called once the dialog has gone with its
    // parent.
    static void AskForPath(QFileDialog *dialog, std::function<void(const QString &path)> chosen);
    // Shows the standard error box, the text as plain text: modal to the
    // parent's window, without a loop of its own; without a parent (before
    // any window exists) it waits for the user. Tests read the text instead.
    using ErrorReporter = std::function<void(QWidget *parent, const QString &text)>;
    static ErrorReporter ShowError;
    // Asks for the file of Import list, as AskForPath; tests answer it
    // without a dialog.
    using FileChooser =
            std::function<void(QWidget *parent, std::function<void(const QString &path)> chosen)>;
    static FileChooser ChooseImportFile;
    // The delay between a selection change and TreeView1Change.
    static constexpr int SelectionDelayMs = 75;
    bool TreeFiltered() const;

    // What the window's commands objects use of it.
    // The tree view on screen: TreeFilterView while the tree is filtered.
    TNodeTreeView *shownTree() const;
    // Makes the node the tree's current node, its ancestors expanded and its
    // row scrolled into view; the selection delay opens it.
    void selectNode(TWebTreeNode *node);
    // The node becomes current with an instance chosen for it.
    void SwitchToNode(TWebTreeNode *node, bool reuseCurrent);
    // The current node's page stays on screen as the window's own instance;
    // no node is current.
    void detachPage();
    // Runs change with the tree's current-node changes not taken as the
    // user's: the selection delay opens nothing for them.
    void ChangeTreeQuietly(const std::function<void()> &change);
    // Selects the step's node in the tree, as the user's click would (see
    // StepTarget).
    void Step(int direction);
    // A page's element fills the screen.
    bool InPageFullScreen() const;
    // The command line sets the window's state ("/m", "/n") for this start
    // only.
    void SetStartWindowState(Qt::WindowStates state);
    // The settings command, for the menus of the tree and the page.
    QAction *SettingsAction() const { return aSettings; }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Allows one more pop-up of the visible instance.
    void StatusBar1DblClick();
    // What the window shows of the page on screen (the recorder's signals).
    void showTitle(const QString &text);
    void showProgress(const QString &text);

    // Controls, named as their objectNames.
    QWidget *panLeft = nullptr;
    TNodeTreeView *TreeView1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanel0 = nullptr;
    QLabel *StatusPanel1 = nullptr;
    QWidget *TntPanel2 = nullptr;
    QWidget *panAddress = nullptr;
    QPlainTextEdit *txtUrl = nullptr;
    QWidget *panWebHost = nullptr;
    QLabel *panProgress = nullptr;

    // The window's own commands: instances, focus, view toggles, steps.
    QAction *aNewBrowser = nullptr;
    QAction *aFocusUrl = nullptr;
    QAction *aFocusTree = nullptr;
    QAction *aViewTree = nullptr;
    QAction *aViewStatus = nullptr;
    QAction *aViewAddress = nullptr;
    QAction *aFullView = nullptr;
    QAction *aRefresh = nullptr;
    QAction *aSettings = nullptr;

    // Command handlers.
    void aNewBrowserExecute();
    void aRefreshExecute();
    void aFocusUrlExecute();
    void aFocusTreeExecute();
    void aViewTreeExecute();
    void aViewStatusExecute();
    void aViewAddressExecute();
    void aFullViewExecute();
    // Settings... (Ctrl+,): the settings dialog (shell/settingsdialog.*).
    void aSettingsExecute();

    // The tree's commands and context menu, and the commands on the page on
    // screen.
    TTreeCommands *m_treeCommands = nullptr;
    TPageCommands *m_pageCommands = nullptr;

    // Tree and address-bar handlers.
    void TreeView1Change(TWebTreeNode *node);
    void TreeView1DblClick();
    // A caption edited in place: the custom caption. An emptied one gives the
    // caption back to the page: its title when the node holds the page's
    // instance, else its address.
    void TreeView1Edited(TWebTreeNode *node, const QString &text);
    void Splitter1Moved(int pos, int index);
    // The tree pane's width as the user left it (a QSplitter::saveState),
    // unless it makes no sense in the window as it comes back (another
    // screen, a damaged record): then the pane keeps a new window's width.
    void restoreTreePane(const QByteArray &state);
    // key: 13 for Enter, 10 for Ctrl+Enter; returns whether it was consumed.
    // Words open the search (SearchTemplate) and an empty line opens nothing.
    // Whatever opens, the tree lets go of the node that was current, so that
    // selecting it again shows its page even when the address never loads.
    bool txtUrlKeyPress(char key);
    void txtUrlChange();
    void txtUrlDblClick();

    // The tree filter (mainwin_filter.cpp). Ctrl+Shift+F shows the line
    // edtTreeFilter above the tree; while it holds a text, TreeFilterView
    // takes TreeView1's place and shows only the nodes whose caption or
    // address contains it, with their ancestors, all expanded. The tree's
    // commands act there as in TreeView1, and picking a node opens it.
    // TreeView1 stays as it was meanwhile, so Esc, which clears the line and
    // hides it, shows the tree with its expansion, scroll position and
    // selection. Filtering itself selects, opens, renames, moves, expands
    // and collapses no node.
    QLineEdit *edtTreeFilter = nullptr;
    TNodeTreeView *TreeFilterView = nullptr;
    QAction *aFilterTree = nullptr;
    void aFilterTreeExecute();
    // Filters the tree with the text (the line's text changed); an empty
    // text shows the whole tree again.
    void SetTreeFilter(const QString &text);
    // Esc: clears the text, hides the line and restores the tree.
    void CloseTreeFilter();

    void createLayout();
    // The window follows what its page recorder reports.
    void connectRecorder();
    void createActions();
    void createTreeFilter();
    // What TreeView1 and TreeFilterView share: look, editing, drag and drop,
    // context menu, and the selection that opens a node.
    void setUpTreeView(TNodeTreeView *view);
    void setAddressText(const QString &address);

    TPageRecorder *m_recorder = nullptr;
    TInstanceKeeper *m_keeper = nullptr;
    TNodeModel *m_nodes = nullptr;
    TSessionJournal *m_journal = nullptr;
    bool FTreeVisible = true;
    bool FAddressBarVisible = true;
    bool FStatusBarVisible = true;
    // The panes the user chose with the view keys (TSessionState's pane
    // bits), kept between starts; the command line's layout options change
    // what shows for one start only.
    int m_keptPanes = 7; // all three
    // The window state the command line asked for ("/m", "/n"), kept only
    // for this start: the state kept between starts stays m_keptWindowState
    // until the user changes it.
    Qt::WindowStates m_startWindowState;
    Qt::WindowStates m_keptWindowState;
    bool m_startStateFromCommandLine = false;
    bool FFirstShow = true;
    // Set while the tree changes under the program's own hand (moves, the
    // filter's views following each other, ChangeTreeQuietly): the view's
    // current item may change and come back, unhandled.
    bool m_quietSelection = false;
    // The view whose current node the selection delay opens.
    TNodeTreeView *m_selectionView = nullptr;

    QTimer m_selectionTimer;

    // Reports and requests of a new instance's control: the page commands
    // get theirs, the window its steps.
    void connectPageTools(TWebFrame *frame);

    TTreeFilterView *m_treeFilter = nullptr;

public:
    // The search that words typed into the address bar open (%s for the
    // words); "/search:" on the command line sets it for every window.
    static QString SearchTemplate;
    // Whether windows that keep their tree keep the text of its pages too
    // (the settings); "/notext" turns it off for one start.
    static bool KeepPageTexts;

    // Back and forward through the tree (mainwin_steps.cpp).
    // The node a step leads to: back (-1) the current node's parent, forward
    // (+1) the current node's child shown last; none when there is nothing
    // to step to.
    TWebTreeNode *StepTarget(int direction) const;
    bool CanStep(int direction) const { return StepTarget(direction); }

private:
    QAction *aBack = nullptr;
    QAction *aForward = nullptr;
    TShownChildren m_shownChildren;

    // The kept tree (mainwin_store.cpp): restoring it, keeping it in step
    // with the store, the private mark.
public:
    // Builds the tree, the window's geometry and panes from a stored
    // session; the stored current node is the one opened when the window is
    // first shown. Call before the command line is applied. False, and
    // nothing changed, when the records make no tree.
    bool RestoreSession(const TStoredSession &stored);
    // From now on every change of the tree and of the session goes to the
    // writer, which the window takes over. Only such a window keeps
    // anything: satellite, "/full" and "/private" windows keep nothing, and
    // the window's own instance (on no node) is never kept.
    void KeepSession(TStoreWriter *writer);
    // The window's state as the store keeps it.
    TSessionState SessionState() const;
    // Addresses handed over by a later start: unread root nodes (an address
    // that is already a root node adds none); the window comes to the front.
    void ReceiveAddresses(const QStringList &addresses);
    // The nodes of ReceiveAddresses alone; the window stays as it is.
    void AddHandedAddresses(const QStringList &addresses);
    // The node opened when the window is first shown (none: the first root
    // node).
    void SetStartNode(TWebTreeNode *node);
    // The journal that keeps the store in step with the tree (none until
    // KeepSession).
    // The filter also searches the page texts kept in the store at path.
    void SearchPageTexts(const QString &storePath);
    // What a node picked in the filtered tree shows found in its page: the
    // words it was found by; empty when the tree is not filtered.
    QString FoundWords(const TWebTreeNode *node) const;
    TSessionJournal *Journal() const { return m_journal; }
    // The window keeps nothing ("/private"); the status bar says so.
    void SetPrivate();
    // Says in the status bar that the tree is not being saved, and why.
    void ShowNotSaved(const QString &text);

private:
    // Shown while the window is private or its tree is not being saved.
    QLabel *StatusPrivate = nullptr;
    // StatusPrivate, made when it is first needed.
    QLabel *storeLabel();
    // Writes to the store fail: the status bar and the window's title say
    // so until they work again.
    void showWritesFailing(const QString &reason);
    void showWritesRecovered();
    // Put before the window's title while writes fail.
    QString m_titleMark;
    // Opens the node chosen at start: as a selection does, but a node with a
    // saved history gets it back in the instance made for it.
    void OpenStartNode(TWebTreeNode *node);
    // Writes what the journal has noted, every live instance's history with
    // it; the window's destructor calls it.
    void flushSession();
    quint64 m_startNodeId = 0;
    TStoreWriter *m_writer = nullptr;
};
