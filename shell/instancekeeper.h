#pragma once

#include <QObject>

class QStackedLayout;
class QWidget;
class TMainWin;
class TNodeModel;
class TWebFrame;
class TWebTreeNode;
class IWebDisplay;

// The browser instances of one window: where each one lives, which one goes
// with a node when the node is shown, and how the parked ones are kept.
//
// Invariant, true between any two transitions:
// - Every instance the window made that is not released is in the page
//   stack and in exactly one place: the window's own (OwnFrame), or held by
//   one node (the current node, or parked on another).
// - OwnFrame set means no node is current; a current node holds an instance.
//   Either of them holds the front of the stack.
// - A node never points at a released instance: a node lets go of its
//   instance before the instance is released.
class TInstanceKeeper : public QObject
{
    Q_OBJECT
public:
    // The page stack is made on pageArea; the window gets its page tools
    // connected to every instance made here.
    TInstanceKeeper(TMainWin *window, TNodeModel *nodes, QWidget *pageArea);
    ~TInstanceKeeper() override;

    QStackedLayout *Stack() const { return m_stack; }
    TWebFrame *OwnFrame() const { return m_own; }
    TWebTreeNode *CurrentNode() const { return m_current; }
    // The instance on screen: the current node's, else the window's own.
    TWebFrame *Visible() const;

    // Transitions.
    // A new instance in the page area reporting to display; not placed yet.
    TWebFrame *NewFrame(IWebDisplay *display);
    // Places the frame in the page stack; a frame placed for the first time
    // comes to the front.
    void Place(TWebFrame *frame);
    void BringToFront(TWebFrame *frame);
    // The frame becomes the window's own instance (the one held before is
    // released); the current node stops forwarding but stays current.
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
    // instance, a donor's, the current node's or a new one).
    void OpenNode(TWebTreeNode *node, bool reuseCurrent);
    // A node that holds an instance comes to the front as it was left; the
    // window's own instance is parked.
    void Show(TWebTreeNode *node);
    // The current node's page becomes the window's own instance and no node
    // is current; returns that instance (none when the node held none).
    TWebFrame *Detach();
    // The node becomes current with the frame, which reports to it; nothing
    // is replayed.
    void Adopt(TWebTreeNode *node, TWebFrame *frame);
    // The current node lets go of its instance and no node is current.
    void LetGoCurrent();
    // Releases every instance (the window is closing).
    void ReleaseAll();

private:
    TMainWin *m_window;
    TNodeModel *m_nodes;
    QWidget *m_pageArea;
    QStackedLayout *m_stack = nullptr;
    TWebFrame *m_own = nullptr;
    TWebTreeNode *m_current = nullptr;
};
