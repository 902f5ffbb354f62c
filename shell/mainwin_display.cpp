// The window as the display of its visible browser instance: title, status,
// progress and address, and the nodes that navigations and pre-reads become.

#include "shell/mainwin.h"

#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <utility>

namespace {
// Text that leaves through the window caption passes the locale's 8-bit
// encoding; characters it lacks are replaced.
QString through8Bit(const QString &text) { return QString::fromLocal8Bit(text.toLocal8Bit()); }

bool isOneOf(QChar c, QLatin1StringView set) { return set.contains(c); }
} // namespace

QString SitePart(const QString &address)
{
    const qsizetype length = address.size();
    qsizetype i = 0; // zero-based: the character at position i + 1
    while (i < length && !isOneOf(address.at(i), QLatin1StringView("/:\\")))
        ++i;
    ++i;
    while (i < length && isOneOf(address.at(i), QLatin1StringView("/\\")))
        ++i;
    while (i < length && !isOneOf(address.at(i), QLatin1StringView("#&/?\\")))
        ++i;
    // The first i + 1 characters, the closing separator included.
    return address.left(i + 1);
}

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
        FCurrentNode->URL = address;
    setAddressText(address);
}

TWebTreeNode *TMainWin::findRoot(const QString &address) const
{
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        auto *root = static_cast<TWebTreeNode *>(TreeView1->topLevelItem(i));
        if (root->URL == address)
            return root;
    }
    return nullptr;
}

TWebTreeNode *TMainWin::FindNode(const QString &address) const
{
    if (!FCurrentNode)
        return findRoot(address);
    for (int i = 0; i < FCurrentNode->childCount(); ++i) {
        TWebTreeNode *child = FCurrentNode->ChildNode(i);
        if (child->URL == address)
            return child;
    }
    for (TWebTreeNode *up = FCurrentNode; up; up = up->ParentNode()) {
        if (up->URL == address)
            return up;
    }
    return nullptr;
}

TWebTreeNode *TMainWin::makeNode(const QString &caption, const QString &address) const
{
    auto *node = new TWebTreeNode;
    node->SetCaption(caption);
    node->URL = address;
    // A node on another site than the current one, or made while none is
    // current, shows the "other site" icon.
    if (!FCurrentNode || SitePart(FCurrentNode->URL) != SitePart(address))
        node->SetIconIndex(7);
    return node;
}

TWebTreeNode *TMainWin::addNode(const QString &caption, const QString &address)
{
    TWebTreeNode *node = makeNode(caption, address);
    if (FCurrentNode)
        FCurrentNode->AddChild(node);
    else
        TreeView1->addTopLevelItem(node);
    return node;
}

void TMainWin::DisplayNavigate(const QString &address)
{
    NavigationRecord record;
    record.frame = ActiveWebFrame();
    record.from = FCurrentNode;
    if (!record.from && m_typedFrom.frame && m_typedFrom.frame == record.frame && inTree(m_typedFrom.node))
        record.from = m_typedFrom.node;
    m_typedFrom = {};
    TWebTreeNode *node = FindNode(address);
    if (!node) {
        node = addNode(address, address);
        record.made = true;
    }
    record.node = node;
    m_navigation = record;
    SwitchToNode(node, false);
    setAddressText(address);
}

bool TMainWin::inTree(TWebTreeNode *node) const
{
    if (!node)
        return false;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        if (*it == node)
            return true;
    }
    return false;
}

void TMainWin::DisplayNavigateAbandoned(const QString &)
{
    // The visible instance's navigation never showed a page: the page on
    // screen is still the one before it. Its node becomes current again
    // with that instance, and a node made for the navigation goes.
    const NavigationRecord record = std::exchange(m_navigation, {});
    TWebTreeNode *node = FCurrentNode;
    TWebFrame *frame = record.frame;
    if (!frame || !node || node != record.node || node->WebFrame() != frame)
        return;
    TWebTreeNode *from = inTree(record.from) ? record.from : nullptr;
    if (from == node) {
        frame->RepeatDisplay();
        return;
    }
    bool dropNode = record.made && node->childCount() == 0;
    if (from && from->WebFrame() && from->WebFrame() != frame) {
        // A new instance was made for the navigation (Ctrl+Enter): it shows
        // nothing, and the page before comes back with its own instance.
        TWebFrame *before = from->WebFrame();
        bringToFront(before);
        SetCurrentNode(from);
        before->RepeatDisplay();
        selectNode(from);
        if (frame->Web1()->hasDocument()) {
            dropNode = false;
        } else if (!dropNode) {
            node->SetWebFrame(nullptr);
            frame->Release();
        }
    } else {
        node->AttachFrame(nullptr, nullptr);
        FCurrentNode = nullptr;
        if (from) {
            FCurrentNode = from;
            from->AttachFrame(frame, this);
            selectNode(from);
            frame->RepeatDisplay();
        } else {
            // The window's own instance: no node was current before, and the
            // address bar keeps what was typed into it.
            TreeView1->setCurrentItem(nullptr);
            TreeView1->clearSelection();
            SetWebFrame(frame);
            showFrameTexts(frame);
        }
    }
    if (dropNode)
        delete node;
}

void TMainWin::DisplayPreReadList(const QStringList &addresses)
{
    // The same as DisplayPreRead for each address in turn, with the nodes
    // FindNode would find looked up by address, and the new nodes made
    // outside the tree and inserted in one go.
    QSet<QString> known;
    if (FCurrentNode) {
        for (int i = 0; i < FCurrentNode->childCount(); ++i)
            known.insert(FCurrentNode->ChildNode(i)->URL);
        for (TWebTreeNode *up = FCurrentNode; up; up = up->ParentNode())
            known.insert(up->URL);
    } else {
        for (int i = 0; i < TreeView1->topLevelItemCount(); ++i)
            known.insert(static_cast<TWebTreeNode *>(TreeView1->topLevelItem(i))->URL);
    }
    QList<QTreeWidgetItem *> fresh;
    for (const QString &address : addresses) {
        if (known.contains(address))
            continue;
        known.insert(address);
        TWebTreeNode *node = makeNode(PreReadCaption(address), address);
        node->SetUnread(true);
        fresh.append(node);
    }
    if (fresh.isEmpty())
        return;
    if (!FCurrentNode) {
        TreeView1->addTopLevelItems(fresh);
        return;
    }
    FCurrentNode->AddChildren(fresh);
    if (!FCurrentNode->isExpanded())
        FCurrentNode->setExpanded(true);
}

void TMainWin::DisplayPreRead(const QString &address)
{
    if (FindNode(address))
        return;
    TWebTreeNode *node = addNode(PreReadCaption(address), address);
    node->SetUnread(true);
    if (FCurrentNode && !FCurrentNode->isExpanded())
        FCurrentNode->setExpanded(true);
}
