// The window's side of the kept tree: the restore at start, the journal that
// follows the tree and the window, the hand-off from later starts, the
// private mark, the notes that the tree is not being saved (for good, or
// while writes fail), and the import of a URL list.

#include "shell/mainwin.h"

#include "shell/nodetreeview.h"
#include "store/sessionjournal.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"
#include "tree/importlist.h"
#include "tree/webtreenode.h"
#include "web/documentaddress.h"
#include "web/webframe.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Notes the session as changed when the window moves, is resized, changes
// its state or shows or hides a pane.
class TSessionWatcher : public QObject
{
public:
    TSessionWatcher(TSessionJournal *journal, QObject *parent) : QObject(parent), m_journal(journal) { }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
            m_journal->SessionChanged();
            break;
        default:
            break;
        }
        return false;
    }

private:
    TSessionJournal *m_journal;
};

// The history the store keeps for a node: its live instance's, else the
// history it saved (empty: none). An instance that has shown no page yet
// cannot tell: the stored one stays until it commits.
std::optional<QByteArray> keptHistory(const TWebTreeNode *node)
{
    const TWebFrame *frame = node->WebFrame();
    if (frame && !frame->IsReleased()) {
        if (!frame->Web1()->hasDocument())
            return std::nullopt;
        return frame->Web1()->saveHistory();
    }
    return node->SavedHistory();
}

// An import list larger than this is no list of addresses a person keeps.
constexpr qint64 MaxImportBytes = 64 * 1024 * 1024;

} // namespace

QLabel *TMainWin::storeLabel()
{
    if (!StatusPrivate) {
        StatusPrivate = new QLabel(StatusBar1);
        StatusPrivate->setObjectName(u"StatusPrivate"_s);
        StatusBar1->addPermanentWidget(StatusPrivate);
    }
    return StatusPrivate;
}

TMainWin::FileChooser TMainWin::ChooseImportFile = [](QWidget *parent) {
    return QFileDialog::getOpenFileName(parent, u"Import list"_s, QString(),
                                        u"URL list (*.txt);;All files (*)"_s);
};

void TMainWin::createStoreActions()
{
    aImportList = new QAction(u"Import list..."_s, this);
    aImportList->setObjectName(u"aImportList"_s);
    connect(aImportList, &QAction::triggered, this, &TMainWin::aImportListExecute);
    // Beside its counterpart, the export.
    const QList<QAction *> other = OtherMenu->actions();
    const qsizetype exportAt = other.indexOf(aExportChildren);
    OtherMenu->insertAction(exportAt >= 0 && exportAt + 1 < other.size() ? other.at(exportAt + 1) : nullptr,
                            aImportList);
}

bool TMainWin::RestoreSession(const TStoredSession &stored)
{
    if (!m_nodes->Restore(stored.nodes))
        return false;
    // No instance is made here: a node's history waits until it is shown.
    for (const TInstanceRecord &instance : stored.instances) {
        if (TWebTreeNode *node = m_nodes->NodeById(instance.nodeId))
            m_nodes->SetSavedHistory(node, instance.history);
    }
    const TSessionState &s = stored.session;
    if (!s.geometry.isEmpty())
        restoreGeometry(s.geometry);
    if (s.windowState & (Qt::WindowMaximized | Qt::WindowFullScreen))
        setWindowState(Qt::WindowStates(s.windowState) & (Qt::WindowMaximized | Qt::WindowFullScreen));
    if (s.panes) {
        SetTreeVisible(s.panes & TSessionState::TreePane);
        SetAddressBarVisible(s.panes & TSessionState::AddressPane);
        SetStatusBarVisible(s.panes & TSessionState::StatusPane);
    }
    if (!s.splitter.isEmpty())
        Splitter1->restoreState(s.splitter);
    const quint64 start = s.currentId ? s.currentId : s.selectedId;
    if (m_nodes->NodeById(start))
        m_startNodeId = start;
    return true;
}

void TMainWin::SetStartNode(TWebTreeNode *node)
{
    m_startNodeId = node ? node->Id() : 0;
}

TSessionState TMainWin::SessionState() const
{
    TSessionState s;
    s.currentId = CurrentNode() ? CurrentNode()->Id() : 0;
    const TWebTreeNode *selected = TreeView1->CurrentNode();
    s.selectedId = selected ? selected->Id() : 0;
    s.geometry = saveGeometry();
    s.windowState = int(windowState());
    s.panes = (FTreeVisible ? TSessionState::TreePane : 0) | (FAddressBarVisible ? TSessionState::AddressPane : 0)
            | (FStatusBarVisible ? TSessionState::StatusPane : 0);
    s.splitter = Splitter1->saveState();
    return s;
}

void TMainWin::KeepSession(TStoreWriter *writer)
{
    m_writer = writer;
    writer->setParent(this);
    TNodeModel *model = m_nodes;
    m_journal = new TSessionJournal(
            model,
            { [](const QModelIndex &index) { return index.data(TNodeModel::IdRole).toULongLong(); },
              [model](quint64 id) { return model->IndexOf(model->NodeById(id)); },
              [model](const QModelIndex &index) { return model->Record(model->NodeOf(index)); },
              [model](const QModelIndex &index) { return keptHistory(model->NodeOf(index)); } },
            writer, this);
    // A node's instance is noted when its history may have changed and read
    // when the batch is written.
    const auto noteInstance = [journal = m_journal](TWebTreeNode *node) { journal->InstanceChanged(node->Id()); };
    connect(model, &TNodeModel::instanceChanged, m_journal, noteInstance);
    connect(model, &TNodeModel::savedHistoryChanged, m_journal, noteInstance);
    m_journal->SessionSource = [this] { return SessionState(); };
    connect(writer, &TStoreWriter::Failed, this, &TMainWin::showWritesFailing);
    connect(writer, &TStoreWriter::Recovered, this, &TMainWin::showWritesRecovered);
    connect(TreeView1, &TNodeTreeView::currentNodeChanged, m_journal, &TSessionJournal::SessionChanged);
    connect(Splitter1, &QSplitter::splitterMoved, m_journal, &TSessionJournal::SessionChanged);
    auto *watcher = new TSessionWatcher(m_journal, m_journal);
    for (QObject *watched : std::initializer_list<QObject *>{ this, panLeft, panAddress, StatusBar1 })
        watched->installEventFilter(watcher);
    // The tree as it is now is the stored one; the window's state is not yet.
    m_journal->SessionChanged();
}

void TMainWin::flushSession()
{
    // A page scrolled or typed into changes its history's state without a
    // navigation: the last batch takes every live instance's history again.
    m_nodes->ForEachNode([this](TWebTreeNode *node, int) {
        if (node->WebFrame())
            m_journal->InstanceChanged(node->Id());
    });
    m_journal->Flush();
}

void TMainWin::OpenStartNode(TWebTreeNode *node)
{
    // A node with a saved history gets its instance back from it, back list
    // and page state with it; the keeper does that for any node it shows.
    TreeView1Change(node);
}

void TMainWin::ReceiveAddresses(const QStringList &addresses)
{
    QList<TNodeModel::TNewNode> requests;
    // Another start of the program names them; still only addresses that
    // load a document become nodes.
    for (const QString &address : addresses) {
        if (IsDocumentAddress(address, TAddressOrigin::User))
            requests.append({ address, PreReadCaption(address) });
    }
    if (!requests.isEmpty())
        m_nodes->AddNodes(nullptr, requests, TNodeModel::FindExisting | TNodeModel::SiteIcon | TNodeModel::StartUnread);
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TMainWin::SetPrivate()
{
    QLabel *label = storeLabel();
    label->setText(u"Private: nothing is saved"_s);
    label->setToolTip(u"This window was started with /private: its tree is not saved."_s);
    label->show();
}

void TMainWin::ShowNotSaved(const QString &text)
{
    QLabel *label = storeLabel();
    label->setText(u"The tree is no longer being saved"_s);
    label->setToolTip(text);
    label->show();
}

void TMainWin::showWritesFailing(const QString &reason)
{
    QLabel *label = storeLabel();
    label->setText(u"The tree is not being saved"_s);
    label->setToolTip(u"Changes to the tree cannot be written (%1). They are kept, and written as soon as "
                      "that works again: it is tried every few seconds and when the window closes."_s.arg(reason));
    label->show();
    // The title is seen with the status bar hidden too.
    if (m_titleMark.isEmpty()) {
        m_titleMark = u"(Not saved) "_s;
        setWindowTitle(m_titleMark + windowTitle());
    }
}

void TMainWin::showWritesRecovered()
{
    QLabel *label = storeLabel();
    label->clear();
    label->setToolTip({});
    label->hide();
    if (!m_titleMark.isEmpty()) {
        QString title = windowTitle();
        if (title.startsWith(m_titleMark))
            title.remove(0, m_titleMark.size());
        m_titleMark.clear();
        setWindowTitle(title);
    }
}

namespace {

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

void TMainWin::aImportListExecute()
{
    // Over empty space there is no context node: the list becomes root nodes.
    // A node that goes while the file dialog is open takes the import with it.
    const quint64 underId = m_contextNodeId;
    if (underId && !m_nodes->NodeById(underId))
        return;
    const QString path = ChooseImportFile(this);
    if (path.isEmpty())
        return;
    // Only a plain file: opening a pipe would wait for a writer, and a device
    // or a file of the system's own tells no size and never ends.
    if (const QFileInfo info(path); info.exists() && !info.isFile()) {
        ShowError(this, u"\"%1\" is not a file; nothing was imported."_s.arg(QDir::toNativeSeparators(path)));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(this, u"Cannot open file \"%1\". %2"_s.arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    // The limit holds while reading, whatever size the file said it had.
    const QByteArray data = file.read(MaxImportBytes + 1);
    if (data.size() > MaxImportBytes) {
        ShowError(this, u"The file is too large for a list of addresses; nothing was imported."_s);
        return;
    }
    const TImportResult list = ParseImportList(data);
    if (!list.error.isEmpty()) {
        ShowError(this, list.error);
        return;
    }
    TWebTreeNode *under = m_nodes->NodeById(underId);
    if (underId && !under)
        return;
    // The last node made at each depth: the parent of the next deeper line.
    QList<TWebTreeNode *> chain;
    for (const TImportEntry &entry : list.entries) {
        chain.resize(entry.depth);
        TWebTreeNode *parent = entry.depth == 0 ? under : chain.at(entry.depth - 1);
        chain.append(m_nodes->AddNode(parent, entry.url, PreReadCaption(entry.url),
                                    TNodeModel::SiteIcon | TNodeModel::StartUnread));
    }
    if (under)
        m_nodes->SetExpanded(under, true);
    if (!list.skippedLines.isEmpty())
        ShowError(this, SkippedLinesMessage(list.skippedLines));
}
