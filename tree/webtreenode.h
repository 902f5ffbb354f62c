#pragma once

#include "web/webdisplay.h"
#include "web/webframe.h"

#include <QPointer>
#include <QTreeWidgetItem>



// One page in a window's tree. It may store a browser instance (owned) and is
// that instance's display: while current it passes every report on to the
// window (ForwardDisplay); while its instance is parked it grows child nodes
// from the instance's navigations and pre-reads itself.
class TWebTreeNode : public QTreeWidgetItem, public IWebDisplay
{
public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1;
    static constexpr int UnreadImage = 42;

    // A node outside any tree, to be inserted later.
    TWebTreeNode();
    // A root node appended last to the tree.
    explicit TWebTreeNode(QTreeWidget *tree);
    // A child node appended last to parent.
    explicit TWebTreeNode(TWebTreeNode *parent);
    ~TWebTreeNode() override;

    QString URL;
    bool InfoEmpty = true;
    bool ProgressEmpty = true;

    TWebFrame *WebFrame() const { return m_webFrame; }
    IWebDisplay *ForwardDisplay() const { return m_forwardDisplay; }
    bool Unread() const { return m_unread; }
    int IconIndex() const { return m_iconIndex; }
    const QString &CustomCaption() const { return m_customCaption; }
    // The image shown: the unread image or the icon.
    int ImageIndex() const { return m_imageIndex; }
    // The overlay mark 0..3, or -1 for none.
    int OverlayIndex() const { return m_overlayIndex; }

    QString Caption() const { return text(0); }
    void SetCaption(const QString &caption) { setText(0, caption); }

    // Appends a child node. The tree view relays out every shown row when a
    // row is inserted under an expanded node, but only this node's rows when
    // it is expanded afterwards: an expanded node is folded around the insert.
    TWebTreeNode *AddChild();
    // Appends nodes made outside the tree, in one insert, folded the same way.
    void AddChild(TWebTreeNode *child);
    void AddChildren(const QList<QTreeWidgetItem *> &children);

    TWebTreeNode *ParentNode() const;
    TWebTreeNode *ChildNode(int index) const;

    // Stores F (destroying a different instance held before), becomes its
    // display and takes its state through RepeatDisplay. None only forgets.
    void SetWebFrame(TWebFrame *frame);
    // Stores F and the forward display, without replay.
    void AttachFrame(TWebFrame *frame, IWebDisplay *forward);
    void SetForwardDisplay(IWebDisplay *forward);
    void SetUnread(bool unread);
    void SetIconIndex(int index);
    void SetCustomCaption(const QString &caption);
    void UpdateOverlay();

    void DisplayTitle(const QString &text) override;
    void DisplayStatusText(const QString &text) override;
    void DisplayProgress(const QString &text) override;
    void DisplayInfo(const QString &text) override;
    void DisplayLocation(const QString &address) override;
    void DisplayNavigate(const QString &address) override;
    void DisplayNavigateAbandoned(const QString &address) override;
    void DisplayPreRead(const QString &address) override;
    void DisplayPreReadList(const QStringList &addresses) override;

private:
    void init();
    // A new last child standing for the address, captioned with it whole.
    TWebTreeNode *addChildFor(const QString &address);
    void storeFrame(TWebFrame *frame);
    void showImage(int index);

    QPointer<TWebFrame> m_webFrame;
    IWebDisplay *m_forwardDisplay = nullptr;
    bool m_unread = false;
    int m_iconIndex = 0;
    int m_imageIndex = 0;
    int m_overlayIndex = -1;
    QString m_customCaption;
    // Made for a navigation of the parent's parked page that has not shown
    // its page yet.
    bool m_navigationPending = false;
};
