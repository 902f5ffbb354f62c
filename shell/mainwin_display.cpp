// The window as the display of its visible browser instance: title, status,
// progress and address, and the nodes that navigations and pre-reads become.

#include "shell/mainwin.h"

#include "tree/webtreenode.h"

#include <QLabel>
#include <QPlainTextEdit>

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

void TMainWin::DisplayTitle(const QString &text) { setWindowTitle(through8Bit(text)); }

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
    if (FCurrentNode)
        Nodes->SetURL(FCurrentNode, address);
    setAddressText(address);
}

TWebTreeNode *TMainWin::FindNode(const QString &address) const { return Nodes->FindNode(FCurrentNode, address); }

void TMainWin::DisplayNavigate(const QString &address)
{
    TWebTreeNode *node = Nodes->AddNode(FCurrentNode, address, address,
                                        TNodeModel::FindExisting | TNodeModel::SiteIcon);
    SwitchToNode(node, false);
    setAddressText(address);
}

void TMainWin::DisplayPreReadList(const QStringList &addresses)
{
    // The same as DisplayPreRead for each address in turn, the new nodes
    // inserted in one go.
    QList<TNodeModel::TNewNode> requests;
    requests.reserve(addresses.size());
    for (const QString &address : addresses)
        requests.append({address, PreReadCaption(address)});
    const int before = Nodes->NodeCount();
    Nodes->AddNodes(FCurrentNode, requests,
                    TNodeModel::FindExisting | TNodeModel::SiteIcon | TNodeModel::StartUnread);
    if (FCurrentNode && Nodes->NodeCount() != before)
        Nodes->SetExpanded(FCurrentNode, true);
}

void TMainWin::DisplayPreRead(const QString &address)
{
    if (FindNode(address))
        return;
    Nodes->AddNode(FCurrentNode, address, PreReadCaption(address),
                   TNodeModel::SiteIcon | TNodeModel::StartUnread);
    if (FCurrentNode)
        Nodes->SetExpanded(FCurrentNode, true);
}
