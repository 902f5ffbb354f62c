#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

class QStackedLayout;
class QWidget;
class TNodeModel;
class TWebFrame;
class TWebTreeNode;
class IWebDisplay;

// The browser instances of one window: where each one lives, which one goes
// with a node when the node is shown, and how the parked ones are kept.
//
// Invariant, true between any two transitions:
// - Every instance made here that is not released is in the page stack and
//   in exactly one place: the window's own (OwnFrame), or held by one node
//   (the current node, or parked on another).
// - OwnFrame set means no node is current; a current node holds an instance.
//   Either of them holds the front of the stack.
// - A node holds a live instance, or a saved history, or neither; never both
//   (giving a node an instance clears its saved history).
// - A node never points at a released instance: a node lets go of its
//   instance before the instance is released.
// Beyond that, the keeper works towards its budget: a parked instance that
// is idle, past its grace and free of typed form input, and that is not
// among the LiveBudget() - 1 parked instances shown most recently, becomes
// its node's saved history (DecideKeep), one at a time, the least recently
// shown first. Showing such a node restores an instance from it.
//
// The keeper moves instances only. What the window shows of them (the tree's
// current row, the texts of the page on screen) follows its signals.
class TInstanceKeeper : public QObject
{
    Q_OBJECT
public:
    // Gives a new instance the display it reports to.
    using DisplayMaker = std::function<IWebDisplay *(TWebFrame *frame)>;
    // The page stack is made on pageArea, where every instance lives.
    TInstanceKeeper(TNodeModel *nodes, QWidget *pageArea, DisplayMaker displayOf, QObject *parent = nullptr);
    ~TInstanceKeeper() override;

    // How many instances keep their page, the one on screen included, in
    // windows made from now on ("/live:N").
    static int DefaultLiveBudget;
    int LiveBudget() const { return m_budget; }
    void SetLiveBudget(int budget);
    // The pause between two instances turned into saved history: the
    // engine tears a page down on the GUI thread. The budget is looked at
    // this long after an instance may be kept otherwise (KeepMayChange) or
    // the front changed, and a second after the last instance let go the
    // freed heap is handed back to the system (malloc_trim, with glibc).
    static int TrimIntervalMs;

    QStackedLayout *Stack() const { return m_stack; }
    TWebFrame *OwnFrame() const { return m_own; }
    // The node whose page is on screen; none when the window's own instance
    // is, or when that node has been deleted.
    TWebTreeNode *CurrentNode() const;
    // The instance on screen: the current node's, else the window's own.
    TWebFrame *Visible() const;
    // The node that holds the instance; none for the window's own instance
    // and for a released one.
    TWebTreeNode *HolderOf(const TWebFrame *frame) const;
    // The live instances, the one shown most recently first.
    QList<TWebFrame *> Recency() const;
    static bool HasSavedHistory(const TWebTreeNode *node);

    // Transitions.
    // A new instance in the page area reporting to its display; not placed
    // yet.
    TWebFrame *NewFrame();
    // Places the frame in the page stack; a frame placed for the first time
    // comes to the front.
    void Place(TWebFrame *frame);
    void BringToFront(TWebFrame *frame);
    // The frame becomes the window's own instance (the one held before is
    // released); the current node stays current.
    void SetOwn(TWebFrame *frame);
    // The node becomes current; a node without an instance takes the
    // window's own. Throws std::logic_error when neither has one.
    void SetCurrent(TWebTreeNode *node);
    // Parks the window's own instance on the root node with its address (a
    // new one when there is none); returns that node.
    TWebTreeNode *Park(TWebFrame *frame);
    // A new own instance, the previous one parked, no node current.
    void NewInstance(bool loadStartPage);
    // The node becomes current with an instance chosen for it (the own
    // instance, a donor's, the current node's or a new one; a node with a
    // saved history is its own donor). Returns whether the instance was
    // restored from the node's saved history: its page is on its way then.
    bool OpenNode(TWebTreeNode *node, bool reuseCurrent);
    // A node that holds an instance or a saved history comes to the front
    // as it was left; the window's own instance is parked (an own instance
    // that never had a page restores the saved history itself).
    void Show(TWebTreeNode *node);
    // The current node's page becomes the window's own instance and no node
    // is current; returns that instance (none when the node held none).
    TWebFrame *Detach();
    // The node becomes current with the frame; nothing is replayed.
    void Adopt(TWebTreeNode *node, TWebFrame *frame);
    // The current node lets go of its instance and no node is current.
    void LetGoCurrent();
    // A parked instance moves from the node that holds it to another node
    // without one (its navigation went there, or came back); with replay the
    // node takes the instance's title and address at once.
    void Hand(TWebFrame *frame, TWebTreeNode *to, bool replay);
    // The node lets go of its instance, which is released.
    void LetGo(TWebTreeNode *node);
    // The node's marks follow its instance: on screen or parked, loading,
    // with something to say.
    void MarkPage(TWebTreeNode *node);
    // Releases every instance (the window is closing).
    void ReleaseAll();

Q_SIGNALS:
    // A new instance was made (before it is placed or navigates).
    void frameMade(TWebFrame *frame);
    // The node became current (its page is the one on screen).
    void currentShown(TWebTreeNode *node);
    // The node was opened for its page: the tree shows it as current.
    void nodeOpened(TWebTreeNode *node);
    // No node is current any more and the tree is to show none.
    void currentCleared();
    // Another instance came to the front without reporting: the window shows
    // what it last reported.
    void frameBroughtUp(TWebFrame *frame);

private:
    // The one place a node takes or lets go of an instance.
    void hold(TWebTreeNode *node, TWebFrame *frame, bool replay);
    void setCurrent(TWebTreeNode *node);
    void shown(TWebFrame *frame);
    void scheduleTrim();
    // Turns the least recently shown instance that may no longer keep its
    // page into its node's saved history; returns whether another waits.
    bool trimOne();
    void toSavedHistory(TWebTreeNode *node, TWebFrame *frame);
    void showSaved(TWebTreeNode *node);

    TNodeModel *m_nodes;
    QWidget *m_pageArea;
    DisplayMaker m_displayOf;
    QStackedLayout *m_stack = nullptr;
    TWebFrame *m_own = nullptr;
    quint64 m_currentId = 0;
    // Who holds each instance, by node id: checked against the node.
    QHash<const TWebFrame *, quint64> m_holders;
    int m_budget;
    std::vector<QPointer<TWebFrame>> m_recency;
    QTimer m_trim;
    QTimer m_memoryTrim;
};
