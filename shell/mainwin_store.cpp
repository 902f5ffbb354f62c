// The window's side of the kept tree: the restore at start, the journal that
// follows the tree and the window, the hand-off from later starts, the
// private mark, and the notes that the tree is not being saved (for good, or
// while writes fail).

#include "shell/mainwin.h"

#include "base/plaintext.h"
#include "shell/nodetreeview.h"
#include "store/sessionjournal.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"
#include "tree/webtreenode.h"
#include "web/documentaddress.h"
#include "web/webframe.h"

#include <QEvent>
#include <QLabel>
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

} // namespace

QLabel *TMainWin::storeLabel()
{
    if (!StatusPrivate) {
        StatusPrivate = new QLabel(StatusBar1);
        StatusPrivate->setObjectName(u"StatusPrivate"_s);
        StatusPrivate->setTextFormat(Qt::PlainText);
        StatusBar1->addPermanentWidget(StatusPrivate);
    }
    return StatusPrivate;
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
    m_keptWindowState = windowState();
    if (s.panes) {
        m_keptPanes = s.panes;
        SetTreeVisible(s.panes & TSessionState::TreePane);
        SetAddressBarVisible(s.panes & TSessionState::AddressPane);
        SetStatusBarVisible(s.panes & TSessionState::StatusPane);
    }
    restoreTreePane(s.splitter);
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
    s.windowState = int(m_startStateFromCommandLine ? m_keptWindowState : windowState());
    s.panes = m_keptPanes;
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
    // What each page said is kept with its node, for finding it again.
    connect(m_recorder, &TPageRecorder::pageTextArrived, m_journal, &TSessionJournal::PageTextChanged);
    // Unless the command line says otherwise ("/notext").
    m_recorder->SetKeepPageTexts(KeepPageTexts);
    SearchPageTexts(writer->StorePath());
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
    AddHandedAddresses(addresses);
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TMainWin::AddHandedAddresses(const QStringList &addresses)
{
    QList<TNodeModel::TNewNode> requests;
    // Another start of the program names them; still only addresses that
    // load a document become nodes.
    for (const QString &address : addresses) {
        if (IsDocumentAddress(address, TAddressOrigin::User))
            requests.append({ address, PreReadCaption(address) });
    }
    if (!requests.isEmpty())
        m_nodes->AddNodes(nullptr, requests,
                          TNodeModel::FindExisting | TNodeModel::SiteIcon
                                  | TNodeModel::StartUnread);
}

void TMainWin::SetPrivate()
{
    QLabel *label = storeLabel();
    label->setText(u"Private: nothing is saved"_s);
    SetPlainToolTip(label, u"This window was started with /private: its tree is not saved."_s);
    label->show();
}

void TMainWin::ShowNotSaved(const QString &text)
{
    QLabel *label = storeLabel();
    label->setText(u"The tree is no longer being saved"_s);
    // The reason names files and the store's own errors.
    SetPlainToolTip(label, text);
    label->show();
}

void TMainWin::showWritesFailing(const QString &reason)
{
    QLabel *label = storeLabel();
    label->setText(u"The tree is not being saved"_s);
    const QString why =
            u"Changes to the tree cannot be written (%1). They are kept, and written as "
            "soon as that works again: it is tried every few seconds and when the "
            "window closes."_s.arg(reason);
    SetPlainToolTip(label, why);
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
    SetPlainToolTip(label, {});
    label->hide();
    if (!m_titleMark.isEmpty()) {
        QString title = windowTitle();
        if (title.startsWith(m_titleMark))
            title.remove(0, m_titleMark.size());
        m_titleMark.clear();
        setWindowTitle(title);
    }
}
