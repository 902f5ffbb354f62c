#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class IWebDisplay;
class QWidget;
class TInstanceKeeper;
class TNodeModel;
class TWebFrame;
class TWebTreeNode;

// The caption of a pre-read node: the address's last segment with its
// separator ("/page.html", "?q=1"), or the whole address without one.
QString PreReadCaption(const QString &address);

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
// - titles and addresses go to the instance's node.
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

    // Whether the visible text of each page that loads is handed on
    // (pageTextArrived) to be kept with its node. Off by default: a window
    // that keeps nothing keeps no text either.
    void SetKeepPageTexts(bool keep) { m_keepPageTexts = keep; }
    // The longest text kept of a page, in characters.
    static constexpr qsizetype MaxPageTextChars = 512 * 1024;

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
    // The visible text of the node's page, once it has loaded (web and local
    // pages only, never an error page or one of the program's own).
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

    TNodeModel *m_nodes;
    TInstanceKeeper *m_keeper;
    QHash<const TWebFrame *, TChannel *> m_channels;
    QHash<const TWebFrame *, TNavigation> m_navigations;
    // The last typed address's instance and the node it was taken off.
    QPointer<TWebFrame> m_typedFrame;
    quint64 m_typedFrom = 0;
    bool m_keepPageTexts = false;
};
