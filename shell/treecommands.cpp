// The tree's context menu and its commands. Each acts on the context node
// and does nothing without one, except Import list, which makes root nodes
// then.

#include "shell/treecommands.h"

#include "base/vldata.h"
#include "resources/builtin.h"
#include "shell/instancekeeper.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "tree/exportlist.h"
#include "shell/iconselwin.h"
#include "tree/bookmarksfile.h"
#include "tree/bookmarkstree.h"
#include "tree/importlist.h"
#include "tree/linkhtml.h"
#include "tree/nodemodel.h"
#include "tree/treeedit.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFutureWatcher>
#include <QPromise>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QtConcurrentRun>

#include <algorithm>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The hourglass for the whole application while it lives, removed however
// the command ends.
class TBusyCursor
{
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;
};

// The clipboard gets plain text only, its previous contents replaced.
void SetClipboardText(const QByteArray &local8Bit)
{
    QGuiApplication::clipboard()->setText(QString::fromLocal8Bit(local8Bit));
}

// An import list larger than this is no list of addresses a person keeps.
constexpr qint64 MaxImportBytes = 64 * 1024 * 1024;
// A bookmarks file may carry an icon of a KB or more with each link: 100,000
// links with their icons come to about 115 MB.
constexpr qint64 MaxBookmarksBytes = 128 * 1024 * 1024;

// The contents of a file chosen for an import, or why there are none.
struct TImportFile
{
    QByteArray data;
    QString error;
};

// The contents of the file chosen for an import, at most limit bytes; none,
// with the reason, when it is no plain file, cannot be read or is larger.
// Touches nothing but the file: it runs on any thread.
TImportFile ReadImportFile(const QString &path, qint64 limit, const QString &tooLarge)
{
    // Only a plain file: opening a pipe would wait for a writer, and a device
    // or a file of the system's own tells no size and never ends.
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (info.exists() && !info.isFile())
        return { {}, u"\"%1\" is not a file; nothing was imported."_s.arg(shown) };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { {}, u"Cannot open file \"%1\". %2"_s.arg(shown, file.errorString()) };
    // The limit holds while reading too, whatever size the file said it had.
    QByteArray data;
    if (info.size() <= limit)
        data = file.read(limit + 1);
    if (info.size() > limit || data.size() > limit)
        return { {}, tooLarge };
    return { data, {} };
}

// What a bookmarks file adds under a node whose address is contextAddress:
// the file read and its branch made, with no node touched (it runs on a
// worker thread), unless the promise is cancelled meanwhile.
void ReadBookmarksBranch(QPromise<TBookmarksBranch> &promise, const QString &path,
                         const QString &contextAddress)
{
    TImportFile file = ReadImportFile(
            path, MaxBookmarksBytes,
            u"The file is too large for a bookmarks file; nothing was imported."_s);
    if (!file.error.isEmpty()) {
        TBookmarksBranch refused;
        refused.error = file.error;
        promise.addResult(refused);
        return;
    }
    const TBookmarksResult read =
            ReadBookmarksFile(file.data, [&promise] { return promise.isCanceled(); });
    file.data = {};
    if (!promise.isCanceled())
        promise.addResult(
                BookmarksBranch(read, QFileInfo(path).completeBaseName(), contextAddress));
}

// Names the lines an import left out, the first few by number.
QString SkippedLinesMessage(const QList<qsizetype> &lines)
{
    constexpr qsizetype Named = 10;
    QStringList numbers;
    for (qsizetype i = 0; i < std::min(lines.size(), Named); ++i)
        numbers.append(QString::number(lines.at(i)));
    if (lines.size() > Named)
        numbers.append(u"..."_s);
    const QString which = lines.size() == 1 ? u"Line %1 of the list was"_s : u"Lines %1 of the list were"_s;
    return which.arg(numbers.join(u", "_s))
            + u" skipped: only web addresses are imported, no scripts, data or local files."_s;
}

} // namespace

TMainWin::FileChooser TTreeCommands::ChooseBookmarksFile =
        [](QWidget *parent, std::function<void(const QString &)> chosen) {
            auto *dialog = new QFileDialog(parent, u"Import bookmarks"_s, QString(),
                                           u"Bookmarks file (*.html *.htm);;All files (*)"_s);
            dialog->setFileMode(QFileDialog::ExistingFile);
            TMainWin::AskForPath(dialog, std::move(chosen));
        };

TTreeCommands::TTreeCommands(TMainWin *window, QAction *newBrowser)
    : QObject(window)
    , m_window(window)
{
    setObjectName(u"TreeCommands"_s);
    createActions(newBrowser);
    createContextMenu(newBrowser);
}

void TTreeCommands::createActions(QAction *newBrowser)
{
    auto make = [this](QAction *&action, const QString &name, const QString &caption, const QKeySequence &shortcut,
                       void (TTreeCommands::*handler)()) {
        action = new QAction(caption, this);
        action->setObjectName(name);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        m_window->addAction(action);
        connect(action, &QAction::triggered, this, handler);
    };
    // aDelete gets its key only while a tree has the focus.
    make(aDelete, u"aDelete"_s, u"Delete"_s, {}, &TTreeCommands::aDeleteExecute);
    make(aRename, u"aRename"_s, u"Rename"_s, QKeySequence(Qt::Key_F2), &TTreeCommands::aRenameExecute);
    make(aNewBranch, u"aNewBranch"_s, u"Move branch to root"_s, {}, &TTreeCommands::aNewBranchExecute);
    make(aDeleteChildren, u"aDeleteChildren"_s, u"Delete children"_s, {}, &TTreeCommands::aDeleteChildrenExecute);
    make(aMarkUnread, u"aMarkUnread"_s, u"Mark as unread"_s, {}, &TTreeCommands::aMarkUnreadExecute);
    make(aCopyURL, u"aCopyURL"_s, u"Copy URL"_s, {}, &TTreeCommands::aCopyURLExecute);
    make(aCopyHTML, u"aCopyHTML"_s, u"Copy link HTML"_s, {}, &TTreeCommands::aCopyHTMLExecute);
    make(aPreReadSelection, u"aPreReadSelection"_s, u"Pre-load links in selection"_s, QKeySequence(Qt::Key_F7),
         &TTreeCommands::aPreReadSelectionExecute);
    make(aExportChildren, u"aExportChildren"_s, u"Export list of children"_s, QKeySequence(Qt::CTRL | Qt::Key_F9),
         &TTreeCommands::aExportChildrenExecute);
    make(aSetIcon, u"aSetIcon"_s, u"Set icon..."_s, {}, &TTreeCommands::aSetIconExecute);
    make(aImportList, u"aImportList"_s, u"Import list..."_s, {}, &TTreeCommands::aImportListExecute);
    make(aImportBookmarks, u"aImportBookmarks"_s, u"Import bookmarks..."_s, {},
         &TTreeCommands::aImportBookmarksExecute);
    // The imports work over empty space too: they make root nodes there.
    m_onNode = {aSetIcon, aRename, aDelete, aNewBranch, aMarkUnread, newBrowser, aCopyURL, aCopyHTML,
                aDeleteChildren, aPreReadSelection, aExportChildren};
}

void TTreeCommands::createContextMenu(QAction *newBrowser)
{
    TntPopupMenu1 = new QMenu(m_window);
    TntPopupMenu1->setObjectName(u"TntPopupMenu1"_s);
    TntPopupMenu1->addAction(aSetIcon);
    TntPopupMenu1->addAction(aMarkUnread);
    OtherMenu = TntPopupMenu1->addMenu(u"Other"_s);
    OtherMenu->setObjectName(u"OtherMenu"_s);
    OtherMenu->addAction(newBrowser);
    OtherMenu->addAction(aNewBranch);
    OtherMenu->addSeparator();
    OtherMenu->addAction(aPreReadSelection);
    OtherMenu->addAction(aExportChildren);
    OtherMenu->addAction(aImportList);
    OtherMenu->addAction(aImportBookmarks);
    OtherMenu->addSeparator();
    OtherMenu->addAction(aDeleteChildren);
    TntPopupMenu1->addSeparator();
    TntPopupMenu1->addAction(aRename);
    TntPopupMenu1->addAction(aCopyURL);
    TntPopupMenu1->addAction(aCopyHTML);
    TntPopupMenu1->addSeparator();
    TntPopupMenu1->addAction(aDelete);
    TntPopupMenu1->addSeparator();
    TntPopupMenu1->addAction(m_window->SettingsAction());
}

void TTreeCommands::AttachView(TNodeTreeView *view)
{
    m_views.append(view);
    view->DragOver = [this](QObject *source, TWebTreeNode *target) { return TreeView1DragOver(source, target); };
    view->DragDrop = [this](QObject *source, TWebTreeNode *target) { TreeView1DragDrop(source, target); };
    connect(view, &QWidget::customContextMenuRequested, this, &TTreeCommands::TreeView1ContextPopup);
    view->installEventFilter(this);
}

void TTreeCommands::Forget()
{
    m_contextNodeId = 0;
    // A bookmarks file still being read is dropped: the window's process
    // need not wait for it to end.
    const QList<QFutureWatcherBase *> readings = findChildren<QFutureWatcherBase *>();
    for (QFutureWatcherBase *reading : readings) {
        reading->disconnect(this);
        reading->cancel();
    }
    for (const QPointer<TNodeTreeView> &view : std::as_const(m_views)) {
        if (view) {
            view->removeEventFilter(this);
            view->DragOver = nullptr;
            view->DragDrop = nullptr;
        }
    }
    m_views.clear();
}

bool TTreeCommands::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        TreeView1Enter();
    } else if (event->type() == QEvent::FocusOut) {
        // A popup (the context menu) leaves the tree its focus.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            TreeView1Exit();
    }
    return QObject::eventFilter(watched, event);
}

void TTreeCommands::TreeView1Enter()
{
    aDelete->setShortcut(QKeySequence(Qt::Key_Delete));
}

void TTreeCommands::TreeView1Exit()
{
    aDelete->setShortcut(QKeySequence());
}

TNodeModel *TTreeCommands::nodes() const { return m_window->Nodes(); }

TNodeTreeView *TTreeCommands::tree() const { return m_window->shownTree(); }

bool TTreeCommands::treeReady() const { return tree()->hasFocus() && !tree()->Editing(); }

TWebTreeNode *TTreeCommands::ContextNode() const { return nodes()->NodeById(m_contextNodeId); }

void TTreeCommands::TreeView1ContextPopup(const QPoint &pos)
{
    // From the keyboard the view asks at the selected node, which then
    // becomes the context node.
    TNodeTreeView *view = tree();
    TWebTreeNode *node = view->NodeAt(pos);
    m_contextNodeId = node ? node->Id() : 0;
    // The selection and the page on screen stay; the node the menu belongs
    // to is framed while the menu is open.
    view->MarkNode(node);
    connect(TntPopupMenu1, &QMenu::aboutToHide, view, &TNodeTreeView::UnmarkNode, Qt::UniqueConnection);
    view->setFocus(Qt::OtherFocusReason);

    // The states hold until the next request: after a request over empty
    // space the shortcut keys of these commands do nothing either.
    for (QAction *action : std::as_const(m_onNode))
        action->setEnabled(node != nullptr);
    // A folder has no address to copy and is never unread.
    for (QAction *action : {aCopyURL, aCopyHTML, aMarkUnread})
        action->setEnabled(node && !node->IsFolder());

    // The menu opens also over empty space.
    TntPopupMenu1->popup(view->viewport()->mapToGlobal(pos));
}

bool TTreeCommands::TreeView1DragOver(QObject *source, TWebTreeNode *target)
{
    TNodeTreeView *view = tree();
    TWebTreeNode *dragged = view->DraggedNode();
    return dragged && DropAccepted(source, view, dragged, target);
}

void TTreeCommands::TreeView1DragDrop(QObject *source, TWebTreeNode *target)
{
    if (!TreeView1DragOver(source, target))
        return;
    moveBranch(tree()->DraggedNode(), target);
    if (target)
        nodes()->SetExpanded(target, true);
}

void TTreeCommands::moveBranch(TWebTreeNode *node, TWebTreeNode *newParent)
{
    // The model moves the rows with their selection and expansion: the view's
    // current node stays, and nothing is a selection by the user.
    m_window->ChangeTreeQuietly([&] { nodes()->MoveNode(node, newParent); });
}

// The two commands that may take the current node away: they change what
// the window shows first, through its node switching.

void TTreeCommands::aDeleteExecute()
{
    if (!treeReady())
        return;
    TWebTreeNode *doomed = ContextNode();
    if (!doomed)
        return;
    // The page on screen stays, as the window's own instance.
    if (DeleteDetachesPage(m_window->CurrentNode(), doomed))
        m_window->detachPage();
    m_contextNodeId = 0;
    // The tree may select another node now; that change is handled as any
    // other.
    nodes()->RemoveNode(doomed);
}

void TTreeCommands::aDeleteChildrenExecute()
{
    if (!treeReady())
        return;
    TWebTreeNode *parent = ContextNode();
    if (!parent)
        return;
    if (PlanDeleteChildren(m_window->CurrentNode(), parent) == TChildrenDelete::ParentBecomesCurrent) {
        // The current node is about to go: the parent becomes current first,
        // with its own parked page when it has one, else with the page on
        // screen taken back to the parent's address. A folder has no page:
        // the page on screen stays, as the window's own instance.
        if (parent->IsFolder() && !parent->WebFrame()) {
            m_window->detachPage();
        } else if (parent->WebFrame() || TInstanceKeeper::HasSavedHistory(parent)) {
            m_window->Keeper()->Show(parent);
            m_window->selectNode(parent);
        } else {
            m_window->SwitchToNode(parent, true);
            parent->WebFrame()->Navigate(parent->URL(), true);
        }
    }
    nodes()->RemoveChildren(parent);
}

void TTreeCommands::aRenameExecute()
{
    TNodeTreeView *view = tree();
    TWebTreeNode *node = ContextNode();
    if (!view->hasFocus() || !node)
        return;
    view->ScrollToNode(node);
    view->EditNode(node);
}

void TTreeCommands::aNewBranchExecute()
{
    if (TWebTreeNode *node = ContextNode())
        moveBranch(node, nullptr);
}

void TTreeCommands::aMarkUnreadExecute()
{
    if (TWebTreeNode *node = ContextNode())
        nodes()->SetUnread(node, true);
}

void TTreeCommands::aPreReadSelectionExecute()
{
    // Always the visible page, whichever node the menu was opened on.
    TWebFrame *frame = m_window->ActiveWebFrame();
    if (!frame)
        return;
    // The answer arrives in the engine's callback: the modal error box opens
    // after that has returned.
    QPointer<TMainWin> window(m_window);
    frame->PreReadSelection([window](const QString &error) {
        if (!window)
            return;
        QMetaObject::invokeMethod(
                window, [window, error] { TMainWin::ShowError(window, error); }, Qt::QueuedConnection);
    });
}

void TTreeCommands::aExportChildrenExecute()
{
    const quint64 nodeId = m_contextNodeId;
    if (!nodes()->NodeById(nodeId))
        return;
    if (!TntSaveDialog1) {
        TntSaveDialog1 = new QFileDialog(m_window);
        TntSaveDialog1->setObjectName(u"TntSaveDialog1"_s);
        TntSaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
        TntSaveDialog1->setFileMode(QFileDialog::AnyFile);
        // The file type names the layout; its pattern is not shown.
        TntSaveDialog1->setOption(QFileDialog::HideNameFilterDetails);
        QStringList filters;
        for (const QString &name : ExportFilterNames())
            filters += name + u" (*.txt)"_s;
        TntSaveDialog1->setNameFilters(filters << BookmarksFilterName());
        connect(TntSaveDialog1, &QDialog::finished, this, &TTreeCommands::exportAnswered);
    }
    // One question at a time: it is about the node it was opened for.
    if (TntSaveDialog1->isVisible())
        return;
    m_exportNodeId = nodeId;
    TMainWin::OpenDialog(TntSaveDialog1);
}

void TTreeCommands::exportAnswered(int result)
{
    // The node is looked up again: the tree may have lost it while the
    // dialog was open (a parked page's abandoned navigation, a hand-off).
    const quint64 nodeId = std::exchange(m_exportNodeId, 0);
    if (result != QDialog::Accepted)
        return;
    const QStringList files = TntSaveDialog1->selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return;
    QString path = files.first();
    const QString filter = TntSaveDialog1->selectedNameFilter();
    const TExportLayout layout = ExportLayoutOfFilter(filter);
    // The dialog may leave the pattern out. A bookmarks file named without
    // an extension gets ".html"; a list keeps the name as typed.
    const bool bookmarks = BookmarksFilterName().startsWith(filter + u" ("_s) || filter == BookmarksFilterName();
    if (bookmarks && QFileInfo(path).suffix().isEmpty())
        path += u".html"_s;

    TWebTreeNode *node = nodes()->NodeById(nodeId);
    if (!node)
        return;
    TBusyCursor busy;
    if (node->ChildCount() == 0) {
        TMainWin::ShowError(m_window, u"No children to export"_s);
        return;
    }
    // Every line is built before the file is touched.
    const QByteArray text = bookmarks ? WriteBookmarksFile(BookmarksOfBranch(node))
                                      : ExportText(ExportEntries(node), layout);
    const QString error = WriteExportFile(path, text);
    if (!error.isEmpty())
        TMainWin::ShowError(m_window, error);
}

void TTreeCommands::aCopyURLExecute()
{
    // A folder leaves the clipboard as it was.
    if (TWebTreeNode *node = ContextNode(); node && !node->IsFolder())
        SetClipboardText(node->URL().toLocal8Bit());
}

void TTreeCommands::aCopyHTMLExecute()
{
    TWebTreeNode *node = ContextNode();
    if (!node || node->IsFolder())
        return;
    // Each key is read once, Shift first, as the command runs.
    const bool shift = ShiftDown();
    const bool ctrl = CtrlDown();
    SetClipboardText(LinkHTML(node->URL().toLocal8Bit(), node->Caption().toLocal8Bit(), shift, ctrl));
}

void TTreeCommands::aSetIconExecute()
{
    const TWebTreeNode *node = ContextNode();
    if (!node)
        return;
    const quint64 nodeId = node->Id();
    auto *chooser = new TIconSelWin(m_window);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->LoadImages(TImageList::instance());
    // The node's icon, also for an unread node that shows the unread image.
    chooser->SelectImage(node->IconIndex());
    // The chooser opens in the middle of the screen, not over the window.
    if (QScreen *screen = m_window->screen())
        chooser->move(screen->availableGeometry().center() - chooser->rect().center());
    connect(chooser, &QDialog::finished, this, [this, chooser, nodeId](int result) {
        // The node may have gone while the chooser was open.
        const int image = chooser->SelectedImage();
        TWebTreeNode *target = nodes()->NodeById(nodeId);
        if (result == QDialog::Accepted && image >= 0 && target)
            nodes()->SetIconIndex(target, image);
    });
    TMainWin::OpenDialog(chooser);
}

void TTreeCommands::aImportListExecute()
{
    // Over empty space there is no context node: the list becomes root nodes.
    // A node that goes while the file dialog is open takes the import with it.
    const quint64 underId = m_contextNodeId;
    if (underId && !nodes()->NodeById(underId))
        return;
    const QPointer<TTreeCommands> self(this);
    TMainWin::ChooseImportFile(m_window, [self, underId](const QString &path) {
        if (self)
            self->importList(underId, path);
    });
}

void TTreeCommands::importList(quint64 underId, const QString &path)
{
    if (path.isEmpty())
        return;
    const TImportFile file = ReadImportFile(
            path, MaxImportBytes,
            u"The file is too large for a list of addresses; nothing was imported."_s);
    if (!file.error.isEmpty()) {
        TMainWin::ShowError(m_window, file.error);
        return;
    }
    const TImportResult list = ParseImportList(file.data);
    if (!list.error.isEmpty()) {
        TMainWin::ShowError(m_window, list.error);
        return;
    }
    TWebTreeNode *under = nodes()->NodeById(underId);
    if (underId && !under)
        return;
    // The last node made at each depth: the parent of the next deeper line.
    QList<TWebTreeNode *> chain;
    for (const TImportEntry &entry : list.entries) {
        chain.resize(entry.depth);
        TWebTreeNode *parent = entry.depth == 0 ? under : chain.at(entry.depth - 1);
        chain.append(nodes()->AddNode(parent, entry.url, PreReadCaption(entry.url),
                                      TNodeModel::SiteIcon | TNodeModel::StartUnread));
    }
    if (under)
        nodes()->SetExpanded(under, true);
    if (!list.skippedLines.isEmpty())
        TMainWin::ShowError(m_window, SkippedLinesMessage(list.skippedLines));
}

void TTreeCommands::aImportBookmarksExecute()
{
    // As Import list: under the context node, else a root node.
    const quint64 underId = m_contextNodeId;
    if (underId && !nodes()->NodeById(underId))
        return;
    const QPointer<TTreeCommands> self(this);
    ChooseBookmarksFile(m_window, [self, underId](const QString &path) {
        if (self)
            self->importBookmarks(underId, path);
    });
}

void TTreeCommands::importBookmarks(quint64 underId, const QString &path)
{
    if (path.isEmpty())
        return;
    const TWebTreeNode *under = nodes()->NodeById(underId);
    if (underId && !under)
        return;
    // The file is read and its branch made on a worker thread, however
    // large or strange the file: the window answers meanwhile, and takes
    // only the branch's insertion on its own thread. The node is held by
    // id until then. The reading goes with these commands: a window closed
    // first stops it (Forget) and never hears of it.
    const QString contextAddress = under ? under->URL() : QString();
    auto *reading = new QFutureWatcher<TBookmarksBranch>(this);
    connect(reading, &QFutureWatcherBase::finished, this, [this, reading, underId] {
        reading->deleteLater();
        importEnded();
        if (reading->future().resultCount() > 0)
            addBookmarksBranch(reading->result(), underId);
    });
    importStarted();
    reading->setFuture(QtConcurrent::run(ReadBookmarksBranch, path, contextAddress));
}

void TTreeCommands::addBookmarksBranch(const TBookmarksBranch &branch, quint64 underId)
{
    QString message = branch.error;
    TWebTreeNode *under = nodes()->NodeById(underId);
    if (underId && !under) {
        message = u"The node the bookmarks were to go under was deleted while the file was "
                  "read; nothing was imported."_s;
    } else if (!branch.nodes.isEmpty()) {
        TBusyCursor busy;
        // One insertion: the store writes the branch in one transaction.
        if (nodes()->AddBranch(under, branch.nodes) && under)
            nodes()->SetExpanded(under, true);
    }
    if (message.isEmpty() && branch.skipped > 0)
        message = (branch.skipped == 1 ? u"1 bookmark was"_s
                                       : u"%1 bookmarks were"_s.arg(branch.skipped))
                + u" skipped: only web addresses are imported, no scripts, data, local files "
                  "or links without an address."_s;
    Q_EMIT bookmarksImportEnded();
    // Last: whoever hears of the end may close the window.
    if (!message.isEmpty())
        TMainWin::ShowError(m_window, message);
}

void TTreeCommands::importStarted()
{
    if (m_importsRunning++ > 0)
        return;
    if (!m_importLabel) {
        m_importLabel = new QLabel(u"Importing bookmarks..."_s, m_window->statusBar());
        m_importLabel->setObjectName(u"StatusImport"_s);
        m_importLabel->setTextFormat(Qt::PlainText);
        m_window->statusBar()->addPermanentWidget(m_importLabel);
    }
    m_importLabel->show();
    // The tree and the window's other parts that show no cursor of their
    // own say that the window is busy but answers.
    m_window->setCursor(Qt::BusyCursor);
}

void TTreeCommands::importEnded()
{
    if (--m_importsRunning > 0)
        return;
    if (m_importLabel)
        m_importLabel->hide();
    m_window->unsetCursor();
}
