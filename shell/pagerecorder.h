#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTimer>

class IWebDisplay;
class QWidget;
class TInstanceKeeper;
class TNodeModel;
class TWebFrame;
class TWebTreeNode;

// The caption of a pre-read node: the address's last segment with its
// separator ("/page.html", "?q=1"), or the whole address without one.
QString PreReadCaption(const QString &address);

// What was handed on last of a node's page text: enough to tell another
// text from it, without keeping the text.
struct TPageTextMark
{
    qsizetype length = 0;
    size_t hash = 0;

    static TPageTextMark Of(QStringView text);
    bool operator==(const TPageTextMark &) const = default;
};

// When a page's text is taken.
enum class TPageTextOccasion {
    Loaded,   // its load has ended well
    OnScreen, // a look at the page on screen (TPageRecorder::TextPollMs)
    Left,     // its node's page went off screen, or its instance moved on
};

// The least change in length, in characters, that makes a page on screen
// hand its text on again.
constexpr qsizetype PageTextMinChange = 32;

// Whether a text taken on the occasion goes to its node, which was given
// sent last (none: nothing yet). The same text never goes twice. A look at
// the page on screen hands it on again only when it has changed a lot: its
// length moved by more than a fifth of the length sent, and by
// PageTextMinChange characters at least; any other change waits for the
// page to load again or to be left.
bool PageTextIsNews(const TPageTextMark *sent, const TPageTextMark &taken, TPageTextOccasion occasion);

// What the reports of a window's browser instances do to its tree. Every
// instance, on screen or parked, reports here (through the display made for
// it); the recorder decides which node each report lands on:
// - a navigation finds the node for its address (among the children of the
//   node that holds the instance, then that node and its ancestors; the root
//   nodes for the window's own instance) or makes one, with the other-site
//   icon when it leaves the site; the page on screen opens that node, a
//   parked page moves on to it;
// - a navigation that ends without a page (a download, an empty answer)
//   takes back what it made and chose;
// - a pre-read becomes an unread node under the instance's node;
// - titles and addresses go to the instance's node;
// - the visible text of a node's page, when keeping texts is on, goes to
//   that node (pageTextArrived): when the page has loaded, now and then while
//   it is on screen and has changed a lot, and once more when it is left;
//   only its first MaxPageTextChars are read out of the page.
// It drives the window's instance keeper, and tells the window only what to
// show, by its signals.
class TPageRecorder : public QObject
{
    Q_OBJECT
public:
    // The instances live in pageArea.
    TPageRecorder(TNodeModel *nodes, QWidget *pageArea, QObject *parent = nullptr);
    ~TPageRecorder() override;

    TInstanceKeeper *Keeper() const { return m_keeper; }
    TNodeModel *Nodes() const { return m_nodes; }
    // The display the instance reports to (made with it).
    IWebDisplay *DisplayOf(TWebFrame *frame) const;

    // The node for an address, seen from the page on screen: among the
    // current node's children, then the current node and its ancestors; the
    // root nodes when none is current.
    TWebTreeNode *FindNode(const QString &address) const;

    // An address typed into the address bar is to load in the frame, which
    // has just been taken off the node from (none: it was the window's own):
    // should it show no page, that node's page comes back.
    void NoteTyped(TWebFrame *frame, quint64 fromId);
    // The page's context menu: the link as a child of the page's node, in a
    // new instance shown at once; the page's instance stays parked.
    void OpenLinkInNewInstance(TWebFrame *frame, const QString &address);
    // The address becomes an unread node, as if the frame's page had asked.
    void PreRead(TWebFrame *frame, const QString &address);
    // The window shows the frame's last texts: title, status, progress, info.
    void ShowTexts(TWebFrame *frame);

    // Whether the visible text of each page is handed on (pageTextArrived)
    // to be kept with its node. Off by default: a window that keeps nothing
    // keeps no text either, and spends no time on texts.
    void SetKeepPageTexts(bool keep);
    bool KeepsPageTexts() const { return m_keepPageTexts; }
    // The longest text kept of a page, in UTF-16 code units; a character of
    // two units (a surrogate pair) is never cut in two.
    static constexpr qsizetype MaxPageTextChars = 512 * 1024;
    // How often the page on screen is looked at for a changed text: the
    // time from one look's answer to the next look.
    static int TextPollMs;
    // Each look that hands a page's text on doubles the wait before that
    // page's next look, up to this; a look that finds nothing to hand on
    // brings it back to TextPollMs. A page that keeps changing is then
    // written ever more seldom, a page that has settled is looked at as
    // often as before.
    static int MaxTextWaitMs;
    // Whether the page on screen is looked at now and then (a timer runs, or
    // a look waits for its answer): only while texts are kept and a node's
    // page that has a text to give is on screen.
    bool LooksAtScreen() const { return m_textPoll.isActive() || m_lookOut; }
    // The wait before the next look at the page on screen, in ms.
    int ScreenTextWaitMs() const { return m_textPoll.interval(); }

Q_SIGNALS:
    // What the window shows of the page on screen.
    void titleShown(const QString &text);
    void statusShown(const QString &text);
    void progressShown(const QString &text);
    void infoShown(const QString &text);
    void addressShown(const QString &address);
    // The node's page is on screen now: the tree shows it as current.
    void nodeSelected(TWebTreeNode *node);
    // No node's page is on screen: the tree shows none as current.
    void selectionCleared();
    // The node became current (for the steps back and forward).
    void nodeShown(TWebTreeNode *node);
    // A new instance was made: the window connects its page tools.
    void frameMade(TWebFrame *frame);
    // The visible text of the node's page (web and local pages only, never
    // an error page or one of the program's own): once it has loaded, when
    // it has changed a lot on screen, and when it is left; never the text
    // the node was given last.
    void pageTextArrived(quint64 nodeId, const QString &text);

private:
    class TChannel;
    friend class TChannel;

    // What a recorded navigation changed, to take it back should it end
    // without a page: the node it went to, whether that node was made for
    // it, and the node whose page it left (none: the window's own
    // instance). Nodes by id: either may be deleted in the meantime.
    struct TNavigation
    {
        quint64 node = 0;
        quint64 from = 0;
        bool made = false;
    };

    bool onScreen(const TWebFrame *frame) const;
    void title(TWebFrame *frame, const QString &text);
    void statusText(TWebFrame *frame, const QString &text);
    void progress(TWebFrame *frame, const QString &text);
    void info(TWebFrame *frame, const QString &text);
    void location(TWebFrame *frame, const QString &address);
    void navigate(TWebFrame *frame, const QString &address);
    void navigateAbandoned(TWebFrame *frame);
    void preReadList(TWebFrame *frame, const QStringList &addresses);
    // The node a navigation from the node from goes to: found (a node whose
    // page is held by another instance is passed over when its own must
    // stay) or made.
    TWebTreeNode *nodeFor(TWebTreeNode *from, const QString &address, bool skipHeld, bool &made);
    void takeBackOnScreen(TWebFrame *frame, const TNavigation &record);
    void pageLoaded(TWebFrame *frame, bool ok);
    void committed(TWebFrame *frame, bool sameDocument);
    // The node whose page the instance's document is, for its text: none
    // unless its last load ended well on a web or local page.
    quint64 textOwner(const TWebFrame *frame) const { return m_textOwners.value(frame); }
    // Notes which node's page is on screen: a page that was and is no more
    // has been left; the page on screen is looked at while it has a text.
    void followScreen();
    void lookAtScreen();
    // The answer to the look: the next look waits as long as the node's
    // page has earned, if it is still on screen.
    void lookAnswered(quint64 look, quint64 nodeId, bool handedOn);
    int textWait(quint64 nodeId) const { return m_textWaits.value(nodeId, TextPollMs); }
    // Asks the instance for its text, which goes to the node if the
    // instance's document is still that node's page when it comes. Returns
    // whether it was asked. The answer to a look (look > 0) goes to
    // lookAnswered as well.
    bool takeText(TWebFrame *frame, quint64 nodeId, TPageTextOccasion occasion, quint64 look = 0);
    // Hands the text on to the node if it is news; returns whether it was.
    bool handOnText(quint64 nodeId, QStringView text, TPageTextOccasion occasion);

    TNodeModel *m_nodes;
    TInstanceKeeper *m_keeper;
    QHash<const TWebFrame *, TChannel *> m_channels;
    QHash<const TWebFrame *, TNavigation> m_navigations;
    // The last typed address's instance and the node it was taken off.
    QPointer<TWebFrame> m_typedFrame;
    quint64 m_typedFrom = 0;
    bool m_keepPageTexts = false;
    QHash<const TWebFrame *, quint64> m_textOwners;
    // What each node was given last, by node id.
    QHash<quint64, TPageTextMark> m_sentTexts;
    // The node's page on screen as last seen, while texts are kept.
    QPointer<TWebFrame> m_screenFrame;
    quint64 m_screenNode = 0;
    // Runs only while a node's page with a text to give is on screen, once
    // for each look.
    QTimer m_textPoll;
    // The look whose answer is awaited (0: none), numbered from 1.
    quint64 m_lookOut = 0;
    quint64 m_looks = 0;
    // The waits between looks that pages on screen have earned, by node id;
    // a node that is not here waits TextPollMs.
    QHash<quint64, int> m_textWaits;
};
