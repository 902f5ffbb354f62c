// Which node each report of a browser instance lands on: the one place that
// turns navigations, pre-reads and page texts into the tree.

#include "shell/pagerecorder.h"

#include "shell/instancekeeper.h"
#include "tree/nodemodel.h"
#include "tree/webtreenode.h"
#include "web/browsercontrol.h"
#include "web/webdisplay.h"
#include "web/webframe.h"

#include <QStackedLayout>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {
bool isOneOf(QChar c, QLatin1StringView set) { return set.contains(c); }
} // namespace

int TPageRecorder::TextPollMs = 5000;
int TPageRecorder::MaxTextWaitMs = 5 * 60 * 1000;

TPageTextMark TPageTextMark::Of(QStringView text) { return {text.size(), qHash(text)}; }

bool PageTextIsNews(const TPageTextMark *sent, const TPageTextMark &taken, TPageTextOccasion occasion)
{
    if (!sent)
        return true;
    if (*sent == taken)
        return false;
    // A page that has loaded again, or that is left, has its last word.
    if (occasion != TPageTextOccasion::OnScreen)
        return true;
    // On screen, small changes (a clock, a counter, a line of a feed) would
    // rewrite the node's text every few seconds: only a page that filled
    // itself, grew or was replaced counts.
    const qsizetype change = std::abs(taken.length - sent->length);
    return change >= PageTextMinChange && change * 5 > sent->length;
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

// The display of one instance: passes each report on with the instance it
// came from. It lives as long as its instance.
class TPageRecorder::TChannel final : public QObject, public IWebDisplay
{
public:
    TChannel(TPageRecorder *recorder, TWebFrame *frame)
        : QObject(frame)
        , m_recorder(recorder)
        , m_frame(frame)
    {
    }

    void DisplayTitle(const QString &text) override
    {
        if (m_recorder)
            m_recorder->title(m_frame, text);
    }
    void DisplayStatusText(const QString &text) override
    {
        if (m_recorder)
            m_recorder->statusText(m_frame, text);
    }
    void DisplayProgress(const QString &text) override
    {
        if (m_recorder)
            m_recorder->progress(m_frame, text);
    }
    void DisplayInfo(const QString &text) override
    {
        if (m_recorder)
            m_recorder->info(m_frame, text);
    }
    void DisplayLocation(const QString &address) override
    {
        if (m_recorder)
            m_recorder->location(m_frame, address);
    }
    void DisplayNavigate(const QString &address) override
    {
        if (m_recorder)
            m_recorder->navigate(m_frame, address);
    }
    void DisplayNavigateAbandoned(const QString &) override
    {
        if (m_recorder)
            m_recorder->navigateAbandoned(m_frame);
    }
    void DisplayPreRead(const QString &address) override
    {
        if (m_recorder)
            m_recorder->preReadList(m_frame, {address});
    }
    void DisplayPreReadList(const QStringList &addresses) override
    {
        if (m_recorder)
            m_recorder->preReadList(m_frame, addresses);
    }

private:
    QPointer<TPageRecorder> m_recorder;
    TWebFrame *m_frame;
};

TPageRecorder::TPageRecorder(TNodeModel *nodes, QWidget *pageArea, QObject *parent)
    : QObject(parent)
    , m_nodes(nodes)
{
    setObjectName(QStringLiteral("PageRecorder"));
    m_keeper = new TInstanceKeeper(
            nodes, pageArea,
            [this](TWebFrame *frame) -> IWebDisplay * {
                auto *channel = new TChannel(this, frame);
                m_channels.insert(frame, channel);
                connect(frame, &QObject::destroyed, this, [this, frame] {
                    m_channels.remove(frame);
                    m_navigations.remove(frame);
                    m_textOwners.remove(frame);
                });
                return channel;
            },
            this);
    connect(m_keeper, &TInstanceKeeper::frameMade, this, [this](TWebFrame *frame) {
        connect(frame, &TWebFrame::LinkInNewInstanceRequested, this, &TPageRecorder::OpenLinkInNewInstance);
        connect(frame->Web1(), &TBrowserControl::loadFinished, this,
                [this, frame](bool ok) { pageLoaded(frame, ok); });
        connect(frame->Web1(), &TBrowserControl::committed, this,
                [this, frame](bool sameDocument) { committed(frame, sameDocument); });
        Q_EMIT frameMade(frame);
    });
    connect(m_keeper, &TInstanceKeeper::nodeOpened, this, &TPageRecorder::nodeSelected);
    connect(m_keeper, &TInstanceKeeper::currentCleared, this, &TPageRecorder::selectionCleared);
    connect(m_keeper, &TInstanceKeeper::currentShown, this, &TPageRecorder::nodeShown);
    connect(m_keeper, &TInstanceKeeper::frameBroughtUp, this, &TPageRecorder::ShowTexts);
    // Whatever changes the page on screen, the page before it has been left.
    connect(m_keeper, &TInstanceKeeper::nodeOpened, this, &TPageRecorder::followScreen);
    connect(m_keeper, &TInstanceKeeper::currentShown, this, &TPageRecorder::followScreen);
    connect(m_keeper, &TInstanceKeeper::currentCleared, this, &TPageRecorder::followScreen);
    connect(m_keeper, &TInstanceKeeper::frameBroughtUp, this, &TPageRecorder::followScreen);
    connect(m_keeper->Stack(), &QStackedLayout::currentChanged, this, &TPageRecorder::followScreen);
    // One look at a time: the next is timed from the answer of the last.
    m_textPoll.setSingleShot(true);
    connect(&m_textPoll, &QTimer::timeout, this, &TPageRecorder::lookAtScreen);
    // Ids of a replaced tree may name other pages.
    connect(m_nodes, &QAbstractItemModel::modelReset, this, [this] {
        m_sentTexts.clear();
        m_textWaits.clear();
    });
}

TPageRecorder::~TPageRecorder() = default;

IWebDisplay *TPageRecorder::DisplayOf(TWebFrame *frame) const { return m_channels.value(frame); }

TWebTreeNode *TPageRecorder::FindNode(const QString &address) const
{
    return m_nodes->FindNode(m_keeper->CurrentNode(), address);
}

bool TPageRecorder::onScreen(const TWebFrame *frame) const { return frame && frame == m_keeper->Visible(); }

void TPageRecorder::ShowTexts(TWebFrame *frame)
{
    Q_EMIT titleShown(frame->Title());
    Q_EMIT statusShown(frame->StatusText());
    Q_EMIT progressShown(frame->ProgressText());
    Q_EMIT infoShown(frame->InfoText());
}

void TPageRecorder::title(TWebFrame *frame, const QString &text)
{
    if (TWebTreeNode *node = m_keeper->HolderOf(frame))
        m_nodes->SetTitle(node, text);
    if (onScreen(frame))
        Q_EMIT titleShown(text);
}

void TPageRecorder::statusText(TWebFrame *frame, const QString &text)
{
    if (onScreen(frame))
        Q_EMIT statusShown(text);
}

void TPageRecorder::progress(TWebFrame *frame, const QString &text)
{
    if (TWebTreeNode *node = m_keeper->HolderOf(frame))
        m_keeper->MarkPage(node);
    if (onScreen(frame))
        Q_EMIT progressShown(text);
}

void TPageRecorder::info(TWebFrame *frame, const QString &text)
{
    if (TWebTreeNode *node = m_keeper->HolderOf(frame))
        m_keeper->MarkPage(node);
    if (onScreen(frame))
        Q_EMIT infoShown(text);
}

void TPageRecorder::location(TWebFrame *frame, const QString &address)
{
    if (TWebTreeNode *node = m_keeper->HolderOf(frame)) {
        m_nodes->SetUnread(node, false);
        m_nodes->SetURL(node, address);
        m_nodes->NoteNewHistory(node);
    }
    if (onScreen(frame))
        Q_EMIT addressShown(address);
}

TWebTreeNode *TPageRecorder::nodeFor(TWebTreeNode *from, const QString &address, bool skipHeld, bool &made)
{
    made = false;
    TWebTreeNode *node = m_nodes->FindNode(from, address);
    // A node whose page another instance keeps is not taken over: that page
    // would be lost, or the instance would land on a node of another page.
    if (node && skipHeld && node != from && node->WebFrame())
        node = nullptr;
    if (!node) {
        node = m_nodes->AddNode(from, address, address, TNodeModel::SiteIcon);
        made = true;
    }
    return node;
}

void TPageRecorder::navigate(TWebFrame *frame, const QString &address)
{
    TWebTreeNode *from = m_keeper->HolderOf(frame);
    TNavigation record;
    record.from = from ? from->Id() : 0;
    if (onScreen(frame)) {
        // The page on screen: its instance opens the node, in the tree too.
        if (!record.from && m_typedFrame == frame)
            record.from = m_typedFrom;
        m_typedFrame = nullptr;
        m_typedFrom = 0;
        TWebTreeNode *node = nodeFor(from, address, false, record.made);
        record.node = node->Id();
        m_navigations.insert(frame, record);
        m_keeper->OpenNode(node, false);
        Q_EMIT addressShown(address);
        return;
    }
    // A parked page moves on to the node, taking its instance with it.
    if (!from)
        return;
    TWebTreeNode *node = nodeFor(from, address, true, record.made);
    record.node = node->Id();
    m_navigations.insert(frame, record);
    if (node != from) {
        // The page is left for another node's: its text once more.
        takeText(frame, from->Id(), TPageTextOccasion::Left);
        m_keeper->Hand(frame, node, false);
    }
}

void TPageRecorder::navigateAbandoned(TWebFrame *frame)
{
    const auto it = m_navigations.constFind(frame);
    if (it == m_navigations.cend())
        return;
    const TNavigation record = *it;
    m_navigations.erase(it);
    TWebTreeNode *node = m_nodes->NodeById(record.node);
    if (!node || node->WebFrame() != frame)
        return;
    if (onScreen(frame)) {
        takeBackOnScreen(frame, record);
        followScreen();
        return;
    }
    // A parked page's navigation never showed a page: the page goes back to
    // the node it left, and a node made for the navigation goes again.
    TWebTreeNode *from = m_nodes->NodeById(record.from);
    if (!from || from == node || from->WebFrame())
        return;
    m_keeper->Hand(frame, from, true);
    if (record.made && node->ChildCount() == 0)
        m_nodes->RemoveNode(node);
}

void TPageRecorder::takeBackOnScreen(TWebFrame *frame, const TNavigation &record)
{
    // The page on screen is still the one before the navigation. Its node
    // becomes current again with that instance, and a node made for the
    // navigation goes.
    TWebTreeNode *node = m_nodes->NodeById(record.node);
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
        Q_EMIT nodeSelected(from);
        if (frame->Web1()->hasDocument())
            dropNode = false;
        else if (!dropNode)
            m_keeper->LetGo(node);
    } else {
        m_keeper->LetGoCurrent();
        if (from) {
            m_keeper->Adopt(from, frame);
            Q_EMIT nodeSelected(from);
            frame->RepeatDisplay();
        } else {
            // The window's own instance: no node was current before, and the
            // address bar keeps what was typed into it.
            Q_EMIT selectionCleared();
            m_keeper->SetOwn(frame);
            ShowTexts(frame);
        }
    }
    if (dropNode)
        m_nodes->RemoveNode(node);
}

void TPageRecorder::preReadList(TWebFrame *frame, const QStringList &addresses)
{
    // Unread nodes under the instance's node (root nodes for the window's
    // own instance), captioned with the address's last segment; an address
    // that is already there adds none. The new nodes are inserted in one go.
    TWebTreeNode *from = m_keeper->HolderOf(frame);
    QList<TNodeModel::TNewNode> requests;
    requests.reserve(addresses.size());
    for (const QString &address : addresses)
        requests.append({address, PreReadCaption(address)});
    const int before = m_nodes->NodeCount();
    m_nodes->AddNodes(from, requests, TNodeModel::FindExisting | TNodeModel::SiteIcon | TNodeModel::StartUnread);
    if (from && m_nodes->NodeCount() != before)
        m_nodes->SetExpanded(from, true);
}

void TPageRecorder::SetKeepPageTexts(bool keep)
{
    m_keepPageTexts = keep;
    if (!keep)
        m_textOwners.clear();
    followScreen();
}

void TPageRecorder::pageLoaded(TWebFrame *frame, bool ok)
{
    if (!m_keepPageTexts || frame->IsReleased())
        return;
    const TWebTreeNode *node = m_keeper->HolderOf(frame);
    // Web and local pages only: the program's own pages say nothing of the
    // user's browsing.
    const QString scheme = QUrl(frame->Location()).scheme();
    const bool web = scheme == u"http" || scheme == u"https" || scheme == u"file";
    if (!ok || !node || !web) {
        m_textOwners.remove(frame);
        followScreen();
        return;
    }
    m_textOwners.insert(frame, node->Id());
    followScreen();
    takeText(frame, node->Id(), TPageTextOccasion::Loaded);
}

void TPageRecorder::committed(TWebFrame *frame, bool sameDocument)
{
    const auto it = m_textOwners.find(frame);
    if (it == m_textOwners.end())
        return;
    // A new document has nothing to say until its load ends well. A page
    // that moved within its document (pushState, a fragment) is the page of
    // the node the move went to.
    const TWebTreeNode *holder = sameDocument ? m_keeper->HolderOf(frame) : nullptr;
    if (holder)
        *it = holder->Id();
    else
        m_textOwners.erase(it);
    followScreen();
}

void TPageRecorder::followScreen()
{
    TWebFrame *frame = m_keepPageTexts ? m_keeper->Visible() : nullptr;
    const TWebTreeNode *node = m_keeper->HolderOf(frame);
    const quint64 id = node ? node->Id() : 0;
    if (!id)
        frame = nullptr;
    const bool changed = frame != m_screenFrame || id != m_screenNode;
    if (changed) {
        // The page that was on screen has been left (its instance parked,
        // moved on to another node, or let go): its text once more, should
        // its document still be that node's page when the text comes.
        QPointer<TWebFrame> left = std::exchange(m_screenFrame, frame);
        const quint64 leftNode = std::exchange(m_screenNode, id);
        if (left && leftNode)
            takeText(left, leftNode, TPageTextOccasion::Left);
    }
    // The page on screen is looked at while it has a text to give; a page
    // that comes on screen has just given it. A look still out for a page
    // that is no longer on screen times nothing.
    if (!frame || frame->IsReleased() || textOwner(frame) != id) {
        m_textPoll.stop();
        m_lookOut = 0;
    } else if (changed) {
        m_lookOut = 0;
        m_textPoll.start(textWait(id));
    } else if (!m_textPoll.isActive() && !m_lookOut) {
        m_textPoll.start(textWait(id));
    }
}

void TPageRecorder::lookAtScreen()
{
    followScreen();
    TWebFrame *frame = m_screenFrame;
    if (!frame || !m_textPoll.isActive())
        return;
    // A page that is loading gives its text when its load ends.
    if (frame->Web1()->isLoading())
        return;
    m_textPoll.stop();
    const quint64 look = ++m_looks;
    m_lookOut = look;
    if (!takeText(frame, m_screenNode, TPageTextOccasion::OnScreen, look))
        lookAnswered(look, m_screenNode, false);
}

void TPageRecorder::lookAnswered(quint64 look, quint64 nodeId, bool handedOn)
{
    // A page that was written doubles its wait; one that had nothing new
    // has settled.
    if (handedOn)
        m_textWaits.insert(nodeId,
                           int(std::min<qint64>(2 * qint64(textWait(nodeId)), MaxTextWaitMs)));
    else
        m_textWaits.remove(nodeId);
    if (look != m_lookOut)
        return;
    m_lookOut = 0;
    if (nodeId == m_screenNode)
        m_textPoll.start(textWait(nodeId));
}

bool TPageRecorder::takeText(TWebFrame *frame, quint64 nodeId, TPageTextOccasion occasion,
                             quint64 look)
{
    if (!m_keepPageTexts || frame->IsReleased() || textOwner(frame) != nodeId)
        return false;
    QPointer<TWebFrame> guard(frame);
    auto arrived = [this, guard, nodeId, occasion, look,
                    self = QPointer<TPageRecorder>(this)](const QString &text) {
        if (!self)
            return;
        bool handedOn = false;
        // The text is the node's while the instance's document is still the
        // node's page; a page that was not left must still be held by the
        // node too.
        if (guard && !guard->IsReleased() && m_keepPageTexts && textOwner(guard) == nodeId) {
            const TWebTreeNode *holder = m_keeper->HolderOf(guard);
            if (occasion == TPageTextOccasion::Left || (holder && holder->Id() == nodeId))
                handedOn = handOnText(nodeId, text, occasion);
        }
        if (look)
            lookAnswered(look, nodeId, handedOn);
    };
    frame->Web1()->plainText(MaxPageTextChars, std::move(arrived));
    return true;
}

bool TPageRecorder::handOnText(quint64 nodeId, QStringView text, TPageTextOccasion occasion)
{
    // The control reads no more than this; what says otherwise is cut too.
    const QStringView kept = PageTextHead(text, MaxPageTextChars);
    // A page with nothing to read (a document not yet laid out, one being
    // left as the next one starts) says nothing: an empty text would make
    // the store forget what the node's page said.
    if (kept.trimmed().isEmpty())
        return false;
    const TPageTextMark mark = TPageTextMark::Of(kept);
    const auto sent = m_sentTexts.constFind(nodeId);
    if (!PageTextIsNews(sent == m_sentTexts.cend() ? nullptr : &*sent, mark, occasion))
        return false;
    m_sentTexts.insert(nodeId, mark);
    Q_EMIT pageTextArrived(nodeId, kept.toString());
    return true;
}

void TPageRecorder::PreRead(TWebFrame *frame, const QString &address) { preReadList(frame, {address}); }

void TPageRecorder::NoteTyped(TWebFrame *frame, quint64 fromId)
{
    m_typedFrame = frame;
    m_typedFrom = fromId;
}

void TPageRecorder::OpenLinkInNewInstance(TWebFrame *frame, const QString &address)
{
    // Only the page on screen has a menu to choose this from.
    if (!onScreen(frame) || frame->IsReleased())
        return;
    if (!m_keeper->CurrentNode()) {
        // The window's own page gets a node to stay parked on.
        m_keeper->SetCurrent(m_keeper->Park(frame));
    }
    TWebTreeNode *parent = m_keeper->CurrentNode();
    bool made = false;
    TWebTreeNode *node = nodeFor(parent, address, true, made);
    if (node == parent) {
        // The page's own address: a new child all the same, for the new
        // instance beside the page's own.
        node = m_nodes->AddNode(parent, address, address, TNodeModel::SiteIcon);
    }
    TWebFrame *fresh = m_keeper->NewFrame();
    m_keeper->Adopt(node, fresh);
    ShowTexts(fresh);
    Q_EMIT nodeSelected(node);
    Q_EMIT addressShown(address);
    followScreen();
    // The node is chosen: the navigation is not recorded again.
    fresh->Navigate(address, true);
}
