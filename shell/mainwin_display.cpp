// The window as the display of its visible browser instance: title, status,
// progress and address, and the nodes that navigations and pre-reads become.

#include "shell/mainwin.h"

#include "shell/instancekeeper.h"
#include "shell/nodetreeview.h"
#include "tree/nodemodel.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <utility>

namespace {
// Text that leaves through the window caption passes the locale's 8-bit
// encoding; characters it lacks are replaced.
QString through8Bit(const QString &text) { return QString::fromLocal8Bit(text.toLocal8Bit()); }

bool isOneOf(QChar c, QLatin1StringView set) { return set.contains(c); }
} // namespace

QString PreReadCaption(const QString &address)
{
    qsizetype i = address.size();
    if (i > 0 && address.at(i - 1) == QLatin1Char('/'))
        --i;
    while (i > 0 && !isOneOf(address.at(i - 1), QLatin1StringView("/?\\")))
        --i;
    if (i == 0)
        return address;
    return address.mid(i - 1);
}

void TMainWin::DisplayTitle(const QString &text) { setWindowTitle(m_titleMark + through8Bit(text)); }

void TMainWin::DisplayStatusText(const QString &text) { StatusPanel1->setText(text); }

void TMainWin::DisplayProgress(const QString &text)
{
    const int width = panProgress->fontMetrics().horizontalAdvance(through8Bit(text)) + 8;
    panProgress->setText(text);
    panProgress->setGeometry(this->width() - width - 4, panProgress->y(), width, panProgress->height());
    panProgress->setVisible(!text.isEmpty());
    panProgress->raise();
}

void TMainWin::DisplayInfo(const QString &text) { StatusPanel0->setText(text); }

void TMainWin::setAddressText(const QString &address)
{
    // The engine reports a typed address's navigation after the address bar
    // has selected its text: keep it selected, ready for the next address.
    const QString old = txtUrl->toPlainText();
    if (old == address)
        return;
    const bool allSelected = !old.isEmpty() && txtUrl->textCursor().selectedText() == old;
    txtUrl->setPlainText(address);
    if (allSelected)
        txtUrl->selectAll();
}

void TMainWin::DisplayLocation(const QString &address)
{
    if (TWebTreeNode *current = CurrentNode())
        m_nodes->SetURL(current, address);
    setAddressText(address);
}

TWebTreeNode *TMainWin::FindNode(const QString &address) const { return m_nodes->FindNode(CurrentNode(), address); }

void TMainWin::DisplayNavigate(const QString &address)
{
    NavigationRecord record;
    record.frame = ActiveWebFrame();
    record.from = CurrentNode() ? CurrentNode()->Id() : 0;
    if (!record.from && m_typedFrom.frame && m_typedFrom.frame == record.frame)
        record.from = m_typedFrom.from;
    m_typedFrom = {};
    TWebTreeNode *node = FindNode(address);
    if (!node) {
        node = m_nodes->AddNode(CurrentNode(), address, address, TNodeModel::SiteIcon);
        record.made = true;
    }
    record.node = node->Id();
    m_navigation = record;
    SwitchToNode(node, false);
    setAddressText(address);
}

void TMainWin::DisplayNavigateAbandoned(const QString &)
{
    // The visible instance's navigation never showed a page: the page on
    // screen is still the one before it. Its node becomes current again
    // with that instance, and a node made for the navigation goes.
    const NavigationRecord record = std::exchange(m_navigation, {});
    TWebTreeNode *node = CurrentNode();
    TWebFrame *frame = record.frame;
    if (!frame || !node || node->Id() != record.node || node->WebFrame() != frame)
        return;
    TWebTreeNode *from = m_nodes->NodeById(record.from);
    if (from == node) {
        frame->RepeatDisplay();
        return;
    }
    bool dropNode = record.made && node->ChildCount() == 0;
    if (from && from->WebFrame() && from->WebFrame() != frame) {
        // A new instance was made for the navigation (Ctrl+Enter): it shows
        // nothing, and the page before comes back with its own instance.
        m_keeper->Show(from);
        selectNode(from);
        if (frame->Web1()->hasDocument()) {
            dropNode = false;
        } else if (!dropNode) {
            node->SetWebFrame(nullptr);
            frame->Release();
        }
    } else {
        m_keeper->LetGoCurrent();
        if (from) {
            m_keeper->Adopt(from, frame);
            selectNode(from);
            frame->RepeatDisplay();
        } else {
            // The window's own instance: no node was current before, and the
            // address bar keeps what was typed into it.
            TreeView1->SetCurrentNode(nullptr);
            SetWebFrame(frame);
            showFrameTexts(frame);
        }
    }
    if (dropNode)
        m_nodes->RemoveNode(node);
}

void TMainWin::DisplayPreReadList(const QStringList &addresses)
{
    // The same as DisplayPreRead for each address in turn, the new nodes
    // inserted in one go.
    QList<TNodeModel::TNewNode> requests;
    requests.reserve(addresses.size());
    for (const QString &address : addresses)
        requests.append({address, PreReadCaption(address)});
    const int before = m_nodes->NodeCount();
    TWebTreeNode *current = CurrentNode();
    m_nodes->AddNodes(current, requests,
                    TNodeModel::FindExisting | TNodeModel::SiteIcon | TNodeModel::StartUnread);
    if (current && m_nodes->NodeCount() != before)
        m_nodes->SetExpanded(current, true);
}

void TMainWin::DisplayPreRead(const QString &address)
{
    if (FindNode(address))
        return;
    TWebTreeNode *current = CurrentNode();
    m_nodes->AddNode(current, address, PreReadCaption(address),
                   TNodeModel::SiteIcon | TNodeModel::StartUnread);
    if (current)
        m_nodes->SetExpanded(current, true);
}
