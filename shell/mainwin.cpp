#include "shell/mainwin.h"

#include "resources/builtin.h"
#include "shell/instancekeeper.h"
#include "shell/nodetreeview.h"
#include "shell/pagecommands.h"
#include "shell/settingsdialog.h"
#include "shell/treecommands.h"
#include "store/sessionjournal.h"
#include "store/sessionstore.h"
#include "base/vldata.h"
#include "tree/webtreenode.h"
#include "web/browsercontrol.h"
#include "web/sitedata.h"
#include "web/webframe.h"

#include <QAction>
#include <QCloseEvent>
#include <QDataStream>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QStackedLayout>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int TreePaneWidth = 161;
constexpr int StatusPanel0Width = 162;
constexpr int StatusPanel0WithoutTree = 90;
// A splitter dragged nearly to the edge collapses the tree pane; panel 0 then
// keeps a readable width.
constexpr int CollapsedSplitterLimit = 32;
constexpr int StatusPanel0WhenCollapsed = 180;
// The page area keeps at least this much of the window: a kept tree pane
// that leaves it less is not taken.
constexpr int MinPageWidth = 160;
constexpr int BarHeight = 19;

// The tree pane's width in a state QSplitter::saveState wrote for the
// window's two panes, or -1 when the state holds none.
int keptTreeWidth(const QByteArray &state)
{
    QDataStream in(state);
    in.setVersion(QDataStream::Qt_5_0);
    qint32 marker = 0;
    qint32 version = 0;
    QList<int> sizes;
    in >> marker >> version >> sizes;
    if (in.status() != QDataStream::Ok || marker != 0xff || version != 1 || sizes.size() != 2)
        return -1;
    return sizes.first();
}

// In-place caption editing of tree nodes: the window sees the edited text
// first and may change it before the tree takes it as the caption.
class TNodeCaptionDelegate : public QStyledItemDelegate
{
public:
    using EditHandler = std::function<void(TWebTreeNode *node, const QString &text)>;
    TNodeCaptionDelegate(EditHandler edited, TNodeTreeView *tree)
        : QStyledItemDelegate(tree)
        , m_edited(std::move(edited))
        , m_tree(tree)
    {
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *lineEdit = qobject_cast<QLineEdit *>(editor);
        TWebTreeNode *node = m_tree->NodeOf(index);
        if (!lineEdit || !node) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        m_edited(node, lineEdit->text());
    }

private:
    EditHandler m_edited;
    TNodeTreeView *m_tree;
};

} // namespace

TMainWin::DialogOpener TMainWin::OpenDialog = [](QDialog *dialog) { dialog->open(); };

void TMainWin::AskForPath(QFileDialog *dialog, std::function<void(const QString &path)> chosen)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
        const QStringList files = dialog->selectedFiles();
        chosen(result == QDialog::Accepted && !files.isEmpty() ? files.constFirst() : QString());
    });
    OpenDialog(dialog);
}

TMainWin::ErrorReporter TMainWin::ShowError = [](QWidget *parent, const QString &text) {
    // The text is shown as it stands: messages name files, addresses and the
    // engine's errors.
    if (!parent) {
        QMessageBox box(QMessageBox::Critical, u"Error"_s, text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Critical, u"Error"_s, text, QMessageBox::Ok,
                                parent->window());
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
};

TMainWin::FileChooser TMainWin::ChooseImportFile = [](QWidget *parent,
                                                      std::function<void(const QString &)> chosen) {
    auto *dialog = new QFileDialog(parent, u"Import list"_s, QString(),
                                   u"URL list (*.txt);;All files (*)"_s);
    dialog->setFileMode(QFileDialog::ExistingFile);
    AskForPath(dialog, std::move(chosen));
};

TMainWin::TMainWin(QWidget *parent)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"Loading..."_s);
    setWindowIcon(Builtin::WindowIcon(u"ico_main"_s));

    createLayout();
    connectRecorder();
    createActions();
    m_treeCommands = new TTreeCommands(this, aNewBrowser);
    m_pageCommands = new TPageCommands(
            this, {static_cast<QVBoxLayout *>(TntPanel2->layout()), StatusBar1, {panLeft, panAddress, StatusBar1}});
    setUpTreeView(TreeView1);
    createTreeFilter();

    FTreeVisible = true;
    FAddressBarVisible = true;
    FStatusBarVisible = true;
    aViewTree->setChecked(true);
    aViewAddress->setChecked(true);
    aViewStatus->setChecked(true);

    // The window system places the window; a browser wants room for pages.
    if (QScreen *screen = this->screen())
        resize(screen->availableGeometry().size() * 3 / 4);

    IncWindowCount();
}

TMainWin::~TMainWin()
{
    // Browser instances must not report into a window that is half gone, and
    // the tree must not call back while Qt tears the children down.
    m_selectionTimer.stop();
    // The last changes go to the store before the tree goes.
    if (m_journal) {
        flushSession();
        delete m_journal;
        m_journal = nullptr;
    }
    m_keeper->ReleaseAll();
    m_treeCommands->Forget();
    for (TNodeTreeView *view : {TreeView1, TreeFilterView}) {
        view->removeEventFilter(this);
        view->viewport()->removeEventFilter(this);
        view->blockSignals(true);
    }
    StatusBar1->removeEventFilter(this);
    txtUrl->removeEventFilter(this);
    txtUrl->viewport()->removeEventFilter(this);
    txtUrl->blockSignals(true);
    Splitter1->blockSignals(true);

    DecWindowCount();
}

void TMainWin::createLayout()
{
    auto *central = new QWidget(this);
    central->setObjectName(u"centralWidget"_s);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(u"Splitter1"_s);
    Splitter1->setHandleWidth(3);
    centralLayout->addWidget(Splitter1);

    auto *leftFrame = new QFrame(Splitter1);
    leftFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panLeft = leftFrame;
    panLeft->setObjectName(u"panLeft"_s);
    panLeft->resize(TreePaneWidth, panLeft->height());
    auto *leftLayout = new QVBoxLayout(panLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);

    m_nodes = new TNodeModel(this);
    m_nodes->setObjectName(u"m_nodes"_s);
    TreeView1 = new TNodeTreeView(panLeft);
    TreeView1->setObjectName(u"TreeView1"_s);
    TreeView1->SetNodeModel(m_nodes);
    leftLayout->addWidget(TreeView1);

    auto *rightPanel = new QWidget(Splitter1);
    TntPanel2 = rightPanel;
    TntPanel2->setObjectName(u"TntPanel2"_s);
    auto *rightLayout = new QVBoxLayout(TntPanel2);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);

    auto *addressFrame = new QFrame(TntPanel2);
    addressFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    addressFrame->setLineWidth(1);
    panAddress = addressFrame;
    panAddress->setObjectName(u"panAddress"_s);
    panAddress->setFixedHeight(BarHeight);
    auto *addressLayout = new QVBoxLayout(panAddress);
    addressLayout->setContentsMargins(0, 0, 0, 0);

    txtUrl = new QPlainTextEdit(panAddress);
    txtUrl->setObjectName(u"txtUrl"_s);
    txtUrl->setFrameShape(QFrame::NoFrame);
    txtUrl->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtUrl->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtUrl->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtUrl->setTabChangesFocus(true);
    txtUrl->document()->setDocumentMargin(0);
    addressLayout->addWidget(txtUrl);
    rightLayout->addWidget(panAddress);

    panWebHost = new QWidget(TntPanel2);
    panWebHost->setObjectName(u"panWebHost"_s);
    m_recorder = new TPageRecorder(m_nodes, panWebHost, this);
    m_keeper = m_recorder->Keeper();
    auto *noPage = new QLabel(u"No page to display"_s, panWebHost);
    noPage->setObjectName(u"panWebHostCaption"_s);
    noPage->setAlignment(Qt::AlignCenter);
    m_keeper->Stack()->addWidget(noPage);
    rightLayout->addWidget(panWebHost, 1);

    Splitter1->addWidget(panLeft);
    Splitter1->addWidget(TntPanel2);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({TreePaneWidth, TntPanel2->sizeHint().width()});
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    StatusBar1->setFixedHeight(BarHeight);
    // The panels show what pages say (their status text, the address of a
    // link): never read as markup.
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel0->setObjectName(u"StatusPanel0"_s);
    StatusPanel0->setTextFormat(Qt::PlainText);
    StatusPanel0->setFixedWidth(StatusPanel0Width);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusPanel1->setObjectName(u"StatusPanel1"_s);
    StatusPanel1->setTextFormat(Qt::PlainText);
    StatusPanel1->setMinimumWidth(50);
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1, 1);
    setStatusBar(StatusBar1);

    panProgress = new QLabel(u"..."_s, this);
    panProgress->setObjectName(u"panProgress"_s);
    panProgress->setTextFormat(Qt::PlainText);
    panProgress->setGeometry(552, 2, 25, 15);
    panProgress->setAlignment(Qt::AlignCenter);
    {
        QPalette palette = panProgress->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
        palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
        panProgress->setPalette(palette);
    }
    panProgress->setAutoFillBackground(true);
    panProgress->hide();
    panProgress->raise();

    // A child, so that tests can see whether a selection change is pending.
    m_selectionTimer.setParent(this);
    m_selectionTimer.setObjectName(u"SelectionTimer"_s);
    m_selectionTimer.setSingleShot(true);
    m_selectionTimer.setInterval(SelectionDelayMs);
    m_selectionView = TreeView1;
    connect(&m_selectionTimer, &QTimer::timeout, this, [this] {
        TWebTreeNode *node = m_selectionView->CurrentNode();
        // A node picked among the filter's finds opens with the words found.
        const QString found = m_selectionView == TreeFilterView ? FoundWords(node) : QString();
        TreeView1Change(node);
        if (!found.isEmpty())
            m_pageCommands->ShowFound(found);
    });
    StatusBar1->installEventFilter(this);
    txtUrl->installEventFilter(this);
    txtUrl->viewport()->installEventFilter(this);
    connect(txtUrl, &QPlainTextEdit::textChanged, this, [this] { txtUrlChange(); });
    connect(Splitter1, &QSplitter::splitterMoved, this, &TMainWin::Splitter1Moved);
}

void TMainWin::connectRecorder()
{
    connect(m_recorder, &TPageRecorder::titleShown, this, &TMainWin::showTitle);
    connect(m_recorder, &TPageRecorder::statusShown, StatusPanel1, &QLabel::setText);
    connect(m_recorder, &TPageRecorder::progressShown, this, &TMainWin::showProgress);
    connect(m_recorder, &TPageRecorder::infoShown, StatusPanel0, &QLabel::setText);
    connect(m_recorder, &TPageRecorder::addressShown, this, &TMainWin::setAddressText);
    connect(m_recorder, &TPageRecorder::nodeSelected, this, &TMainWin::selectNode);
    connect(m_recorder, &TPageRecorder::selectionCleared, this, [this] { TreeView1->SetCurrentNode(nullptr); });
    connect(m_recorder, &TPageRecorder::nodeShown, this, [this](TWebTreeNode *node) { m_shownChildren.Shown(node); });
    connect(m_recorder, &TPageRecorder::frameMade, this, &TMainWin::connectPageTools);
}

void TMainWin::createActions()
{
    auto make = [this](QAction *&action, const QString &name, const QString &caption,
                       const QList<QKeySequence> &shortcuts, bool checkable = false) {
        action = new QAction(caption, this);
        action->setObjectName(name);
        action->setShortcuts(shortcuts);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setCheckable(checkable);
        addAction(action);
    };
    make(aNewBrowser, u"aNewBrowser"_s, u"New browser instance"_s, {QKeySequence(Qt::CTRL | Qt::Key_T)});
    // With the keys other browsers use for the address bar and for reloading.
    make(aFocusUrl, u"aFocusUrl"_s, u"Go to address bar"_s,
         {QKeySequence(Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::ALT | Qt::Key_D)});
    make(aFocusTree, u"aFocusTree"_s, u"Go to tree"_s, {QKeySequence(Qt::Key_F3)});
    make(aRefresh, u"aRefresh"_s, u"Refresh"_s, {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    make(aViewTree, u"aViewTree"_s, u"Show tree"_s, {QKeySequence(Qt::CTRL | Qt::Key_F11)}, true);
    make(aViewStatus, u"aViewStatus"_s, u"Show status bar"_s, {QKeySequence(Qt::ALT | Qt::Key_F11)}, true);
    make(aViewAddress, u"aViewAddress"_s, u"Show address bar"_s, {QKeySequence(Qt::SHIFT | Qt::Key_F11)}, true);
    make(aFullView, u"aFullView"_s, u"Full view"_s, {QKeySequence(Qt::Key_F11)});
    make(aFilterTree, u"aFilterTree"_s, u"Filter tree"_s, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)});
    make(aSettings, u"aSettings"_s, u"Settings..."_s, {QKeySequence(Qt::CTRL | Qt::Key_Comma)});
    // Alt+Left and Alt+Right go to a focused page first, like the zoom keys.
    make(aBack, u"aBack"_s, u"Back"_s, {QKeySequence(Qt::ALT | Qt::Key_Left)});
    make(aForward, u"aForward"_s, u"Forward"_s, {QKeySequence(Qt::ALT | Qt::Key_Right)});

    connect(aNewBrowser, &QAction::triggered, this, &TMainWin::aNewBrowserExecute);
    connect(aRefresh, &QAction::triggered, this, &TMainWin::aRefreshExecute);
    connect(aFocusUrl, &QAction::triggered, this, &TMainWin::aFocusUrlExecute);
    connect(aFocusTree, &QAction::triggered, this, &TMainWin::aFocusTreeExecute);
    connect(aViewTree, &QAction::triggered, this, &TMainWin::aViewTreeExecute);
    connect(aViewStatus, &QAction::triggered, this, &TMainWin::aViewStatusExecute);
    connect(aViewAddress, &QAction::triggered, this, &TMainWin::aViewAddressExecute);
    connect(aFullView, &QAction::triggered, this, &TMainWin::aFullViewExecute);
    connect(aSettings, &QAction::triggered, this, &TMainWin::aSettingsExecute);
    connect(aFilterTree, &QAction::triggered, this, &TMainWin::aFilterTreeExecute);
    connect(aBack, &QAction::triggered, this, [this] { Step(-1); });
    connect(aForward, &QAction::triggered, this, [this] { Step(1); });
}

void TMainWin::SetTreeVisible(bool visible)
{
    FTreeVisible = visible;
    aViewTree->setChecked(visible);
    // The splitter handle goes with the pane: QSplitter hides the handle in
    // front of its first visible widget.
    panLeft->setVisible(visible);
    if (visible) {
        StatusPanel0->setFixedWidth(panLeft->width() + 2);
        setWindowIcon(Builtin::WindowIcon(u"ico_main"_s));
    } else {
        StatusPanel0->setFixedWidth(StatusPanel0WithoutTree);
    }
}

void TMainWin::SetAddressBarVisible(bool visible)
{
    FAddressBarVisible = visible;
    aViewAddress->setChecked(visible);
    panAddress->setVisible(visible);
}

void TMainWin::SetStatusBarVisible(bool visible)
{
    FStatusBarVisible = visible;
    aViewStatus->setChecked(visible);
    StatusBar1->setVisible(visible);
}

// The check marks always mirror the visibility flags. A checkable QAction has
// already flipped its own mark when triggered arrives, so the flags decide.
// The keys are the user's choice of layout, kept between starts: each sets
// the kept mark of the panes it toggles, whatever the command line hid.
namespace {
int withPane(int panes, int pane, bool visible)
{
    return visible ? panes | pane : panes & ~pane;
}
} // namespace

void TMainWin::aViewTreeExecute()
{
    SetTreeVisible(!FTreeVisible);
    m_keptPanes = withPane(m_keptPanes, TSessionState::TreePane, FTreeVisible);
}

void TMainWin::aViewStatusExecute()
{
    SetStatusBarVisible(!FStatusBarVisible);
    m_keptPanes = withPane(m_keptPanes, TSessionState::StatusPane, FStatusBarVisible);
}

void TMainWin::aViewAddressExecute()
{
    SetAddressBarVisible(!FAddressBarVisible);
    m_keptPanes = withPane(m_keptPanes, TSessionState::AddressPane, FAddressBarVisible);
}

void TMainWin::aFullViewExecute()
{
    const bool visible = !(FTreeVisible && FAddressBarVisible && FStatusBarVisible);
    SetTreeVisible(visible);
    SetAddressBarVisible(visible);
    SetStatusBarVisible(visible);
    m_keptPanes = visible ? TSessionState::TreePane | TSessionState::AddressPane | TSessionState::StatusPane : 0;
}

void TMainWin::SetStartWindowState(Qt::WindowStates state)
{
    if (!m_startStateFromCommandLine)
        m_keptWindowState = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    m_startStateFromCommandLine = true;
    m_startWindowState = state;
    setWindowState(state);
}

void TMainWin::changeEvent(QEvent *event)
{
    // Once the user changes the state the command line set, the window's
    // state is the user's again, and kept.
    constexpr Qt::WindowStates States = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if (event->type() == QEvent::WindowStateChange && m_startStateFromCommandLine && isVisible()
        && (windowState() & States) != (m_startWindowState & States) && !InPageFullScreen())
        m_startStateFromCommandLine = false;
    QMainWindow::changeEvent(event);
}

void TMainWin::aSettingsExecute()
{
    // OK puts the settings into effect itself; nothing waits for the answer.
    auto *dialog = new TSettingsDialog(SettingsPath(), !SiteDataFolder().isEmpty(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    OpenDialog(dialog);
}

void TMainWin::setUpTreeView(TNodeTreeView *view)
{
    view->setFrameShape(QFrame::NoFrame);
    view->setIndentation(19);
    view->setIconSize(QSize(16, 16));
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Captions are edited through the rename command (EditNode) and by a
    // click on the selected node.
    view->setEditTriggers(QAbstractItemView::SelectedClicked);
    view->setItemDelegate(new TNodeCaptionDelegate(
            [this](TWebTreeNode *node, const QString &text) { TreeView1Edited(node, text); }, view));
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    {
        // The selection keeps its active colours while the tree has no focus.
        QPalette palette = view->palette();
        for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
            palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
        view->setPalette(palette);
    }
    connect(view, &TNodeTreeView::currentNodeChanged, this, [this, view] {
        if (m_quietSelection)
            return;
        m_selectionView = view;
        m_selectionTimer.start();
    });
    m_treeCommands->AttachView(view);
    // A double click anywhere on the tree, empty space included, acts on the
    // selected node.
    view->viewport()->installEventFilter(this);
}

TNodeTreeView *TMainWin::shownTree() const { return TreeFiltered() ? TreeFilterView : TreeView1; }

TWebTreeNode *TMainWin::ContextNode() const { return m_treeCommands->ContextNode(); }

bool TMainWin::InPageFullScreen() const { return m_pageCommands->InPageFullScreen(); }

void TMainWin::ChangeTreeQuietly(const std::function<void()> &change)
{
    const bool quiet = std::exchange(m_quietSelection, true);
    change();
    m_quietSelection = quiet;
}

void TMainWin::detachPage()
{
    if (TWebFrame *frame = m_keeper->Detach())
        frame->RepeatDisplay();
}

void TMainWin::connectPageTools(TWebFrame *frame)
{
    m_pageCommands->ConnectPage(frame);
    TBrowserControl *control = frame->Web1();
    // The page menu's Back and Forward and the mouse's buttons over the
    // page: only the page on screen has them.
    control->CanStep = [this, frame](int direction) { return frame == ActiveWebFrame() && CanStep(direction); };
    control->PageMenuActions = [guard = QPointer<TMainWin>(this)] {
        return guard ? QList<QAction *>{ guard->aSettings } : QList<QAction *>();
    };
    connect(control, &TBrowserControl::stepRequested, this, [this, frame](int direction) {
        if (frame == ActiveWebFrame())
            Step(direction);
    });
}

void TMainWin::aFocusUrlExecute()
{
    txtUrl->setFocus(Qt::ShortcutFocusReason);
    txtUrl->selectAll();
}

void TMainWin::aFocusTreeExecute()
{
    shownTree()->setFocus(Qt::ShortcutFocusReason);
}

void TMainWin::Splitter1Moved(int pos, int index)
{
    Q_UNUSED(index);
    StatusPanel0->setFixedWidth(pos < CollapsedSplitterLimit ? StatusPanel0WhenCollapsed : pos);
}

void TMainWin::restoreTreePane(const QByteArray &state)
{
    int room = width();
    if ((windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && screen())
        room = std::max(room, screen()->availableGeometry().width());
    const int tree = keptTreeWidth(state);
    const bool kept = tree >= 0 && tree + Splitter1->handleWidth() + MinPageWidth <= room
            && Splitter1->restoreState(state);
    // The status bar's first panel lines up with the pane, which is laid out
    // only once the window shows.
    if (!FTreeVisible)
        return;
    if (kept)
        Splitter1Moved(tree, 1);
    else
        StatusPanel0->setFixedWidth(StatusPanel0Width);
}

void TMainWin::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!FFirstShow)
        return;
    FFirstShow = false;
    // Opens the first address of the command line, or the node that was
    // current when the tree was last saved, as soon as the window is up: the
    // selection delay is for a user moving through the tree, and here nobody
    // is. (The view may have made that node current by itself already: it
    // is opened all the same.)
    TWebTreeNode *start = m_nodes->NodeById(m_startNodeId);
    if (!start && m_nodes->RootCount() > 0)
        start = m_nodes->Root(0);
    if (start) {
        TreeView1->ScrollToNode(start);
        ChangeTreeQuietly([this, start] { TreeView1->SetCurrentNode(start); });
        QMetaObject::invokeMethod(
                this, [this] { OpenStartNode(TreeView1->CurrentNode()); }, Qt::QueuedConnection);
    }
}

void TMainWin::closeEvent(QCloseEvent *event)
{
    // Closing always frees the window (WA_DeleteOnClose): no question, no hiding.
    event->accept();
}

void TMainWin::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The progress indicator is anchored to the top right corner.
    if (event->oldSize().isValid())
        panProgress->move(panProgress->x() + event->size().width() - event->oldSize().width(), panProgress->y());
}

bool TMainWin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TreeView1->viewport() || (TreeFilterView && watched == TreeFilterView->viewport())) {
        if (event->type() == QEvent::MouseButtonDblClick
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            TreeView1DblClick();
    } else if (watched == txtUrl) {
        if (event->type() == QEvent::KeyPress) {
            auto *keyEvent = static_cast<QKeyEvent *>(event);
            if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter) {
                // Enter arrives as carriage return, Ctrl+Enter as line feed.
                const char key = keyEvent->modifiers().testFlag(Qt::ControlModifier) ? 10 : 13;
                if (txtUrlKeyPress(key))
                    return true;
            }
        }
    } else if (watched == StatusBar1) {
        // The panels leave mouse events to the bar: a double click anywhere on it.
        if (event->type() == QEvent::MouseButtonDblClick) {
            StatusBar1DblClick();
            return true;
        }
    } else if (watched == txtUrl->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            txtUrlDblClick();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
