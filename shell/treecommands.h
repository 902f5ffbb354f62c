#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPoint;
class QWidget;
class TMainWin;
class TNodeModel;
class TNodeTreeView;
class TWebTreeNode;
struct TBookmarksBranch;

// The commands on the tree of one window: its context menu (TntPopupMenu1
// with its submenu OtherMenu) and what the menu offers: delete, rename,
// move branch to root, delete children, mark as unread, copy the address or
// a link element, pre-read the links of the page's selection (F7), export
// and import a URL list or a bookmarks file, set the icon; and drag and drop
// inside the tree.
//
// Every command acts on the context node, the node of the last context-menu
// request (none after a request over empty space), never on the selected
// node. It is kept by id: the menu and its commands are events apart, and
// the node may go in between.
//
// A child of the window: its actions are the window's too (added to it, so
// their shortcut keys work anywhere in it, and found by their objectNames).
// It reaches the window only through the window's public methods.
class TTreeCommands : public QObject
{
    Q_OBJECT
public:
    // newBrowser: the window's New browser instance command, which the
    // menu offers as well and which follows the menu's node like the others.
    TTreeCommands(TMainWin *window, QAction *newBrowser);

    // Gives a tree view of the window its context menu, its drag and drop,
    // and the Delete key while it has the focus.
    void AttachView(TNodeTreeView *view);

    TWebTreeNode *ContextNode() const;
    // Asks for the file of Import bookmarks (bookmarks files offered first),
    // as TMainWin::AskForPath; tests answer it without a dialog.
    static std::function<void(QWidget *parent, std::function<void(const QString &path)> chosen)>
            ChooseBookmarksFile;
    // The window is closing: no command acts any more, the views no longer
    // report to these commands, and a bookmarks file being read is dropped.
    void Forget();

Q_SIGNALS:
    // An Import bookmarks... has ended after its file was read: its branch
    // added, or why not told.
    void bookmarksImportEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The context menu was requested at pos (viewport coordinates) of the
    // tree on screen.
    void TreeView1ContextPopup(const QPoint &pos);
    // Whether a drag from source may be dropped on target (none: empty space).
    bool TreeView1DragOver(QObject *source, TWebTreeNode *target);
    void TreeView1DragDrop(QObject *source, TWebTreeNode *target);
    // Delete has its key only while a tree has the focus: elsewhere the key
    // edits text.
    void TreeView1Enter();
    void TreeView1Exit();

    void aDeleteExecute();
    void aRenameExecute();
    void aNewBranchExecute();
    void aDeleteChildrenExecute();
    void aMarkUnreadExecute();
    void aPreReadSelectionExecute();
    // Export, copy, icon and import: the node's content to and from the
    // outside.
    void aExportChildrenExecute();
    // The export's save dialog closed with result: the branch of the node it
    // was opened for is written, if that node is still there.
    void exportAnswered(int result);
    void aCopyURLExecute();
    void aCopyHTMLExecute();
    void aSetIconExecute();
    // Import list...: reads a URL list and adds its addresses as unread
    // nodes under the context node, or as root nodes when there is none.
    void aImportListExecute();
    // The list at path (none: cancelled) goes under the node underId (0:
    // the root), if that node is still there.
    void importList(quint64 underId, const QString &path);
    // Import bookmarks...: reads a bookmarks file and adds it as one branch
    // of folders and unread links under the context node, or as the last
    // root node when there is none. The file is read on a worker thread;
    // the branch is added when it has been (addBookmarksBranch), under the
    // node with the id underId, which may have gone meanwhile.
    void aImportBookmarksExecute();
    // As importList, for the bookmarks file at path.
    void importBookmarks(quint64 underId, const QString &path);
    void addBookmarksBranch(const TBookmarksBranch &branch, quint64 underId);
    // The window shows that imports are being read while any is.
    void importStarted();
    void importEnded();

    void createActions(QAction *newBrowser);
    void createContextMenu(QAction *newBrowser);
    TNodeModel *nodes() const;
    TNodeTreeView *tree() const;
    // The commands that need the tree's focus and no caption being edited.
    bool treeReady() const;
    // Moves a branch without the tree's current-node change counting as a
    // selection by the user.
    void moveBranch(TWebTreeNode *node, TWebTreeNode *newParent);

    TMainWin *m_window;
    quint64 m_contextNodeId = 0;
    QList<QPointer<TNodeTreeView>> m_views;

    QMenu *TntPopupMenu1 = nullptr;
    QMenu *OtherMenu = nullptr;
    QAction *aDelete = nullptr;
    QAction *aRename = nullptr;
    QAction *aNewBranch = nullptr;
    QAction *aDeleteChildren = nullptr;
    QAction *aMarkUnread = nullptr;
    QAction *aCopyURL = nullptr;
    QAction *aCopyHTML = nullptr;
    QAction *aPreReadSelection = nullptr;
    QAction *aExportChildren = nullptr;
    QAction *aSetIcon = nullptr;
    QAction *aImportList = nullptr;
    QAction *aImportBookmarks = nullptr;
    // The commands the menu enables on a node and disables over empty space.
    QList<QAction *> m_onNode;
    // The imports being read, and the status bar's word about them.
    int m_importsRunning = 0;
    QLabel *m_importLabel = nullptr;
    // The export's save dialog, made by the first export and kept for the
    // window's life, so that it offers the last file name and file type.
    QFileDialog *TntSaveDialog1 = nullptr;
    // The node whose branch the open export dialog is about.
    quint64 m_exportNodeId = 0;
};
