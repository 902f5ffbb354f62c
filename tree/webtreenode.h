#pragma once

#include "web/webdisplay.h"
#include "web/webframe.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <vector>

class TNodeModel;

// One page in a window's tree. Two sides live in it:
//
// - its data, what a saved session keeps: the id, the place in the tree and
//   the fields address, title, custom caption, icon, unread and expanded.
//   Only its model (TNodeModel) changes them, each change announced through
//   the model's signals; everything else reads them here.
// - its runtime side: the browser instance stored on it (owned), its saved
//   history, the display it forwards the instance's reports to, and the
//   overlay mark that follows the instance's progress and info texts. Of
//   these a saved session keeps only the instance's history; the model
//   announces its changes with instanceChanged and savedHistoryChanged.
//
// It is the display of its stored instance: while current it passes every
// report on to the window (ForwardDisplay); while its instance is parked it
// grows child nodes from the instance's navigations and pre-reads itself.
// Nodes are made and destroyed only by their model.
class TWebTreeNode final : public IWebDisplay
{
public:
    static constexpr int UnreadImage = 42;
    static constexpr int OtherSiteImage = 7;

    ~TWebTreeNode();
    TWebTreeNode(const TWebTreeNode &) = delete;
    TWebTreeNode &operator=(const TWebTreeNode &) = delete;

    // Data.
    quint64 Id() const { return m_id; }
    TNodeModel *Model() const { return m_model; }
    TWebTreeNode *ParentNode() const { return m_parent; }
    // The index among its siblings (the root nodes for a root node).
    int Row() const { return m_row; }
    int ChildCount() const { return int(m_children.size()); }
    TWebTreeNode *ChildNode(int index) const { return m_children[size_t(index)]; }
    const QString &URL() const { return m_url; }
    const QString &Title() const { return m_title; }
    const QString &CustomCaption() const { return m_customCaption; }
    // The caption shown: the custom caption, else the title, else the address.
    const QString &Caption() const;
    int IconIndex() const { return m_iconIndex; }
    bool Unread() const { return m_unread; }
    bool Expanded() const { return m_expanded; }
    // Whether node is this node or lies anywhere below it.
    bool Contains(const TWebTreeNode *node) const;

    // Runtime side.
    TWebFrame *WebFrame() const { return m_webFrame; }
    IWebDisplay *ForwardDisplay() const { return m_forwardDisplay; }
    bool InfoEmpty() const { return m_infoEmpty; }
    bool ProgressEmpty() const { return m_progressEmpty; }
    // The image shown: the unread image or the icon.
    int ImageIndex() const { return m_unread ? UnreadImage : m_iconIndex; }
    // The overlay mark 0..3, or -1 for none.
    int OverlayIndex() const { return m_overlayIndex; }
    // The history of the node's browser instance while the node holds no
    // live instance: what a let-go instance left behind or a saved session
    // brought back. Showing the node makes an instance from it. Empty: none.
    const QByteArray &SavedHistory() const { return m_savedHistory; }
    // How the node's page is kept, for the user: "On screen", "Parked,
    // running", "Parked, frozen", "Saved history" or empty (no page).
    QString KeepingText() const;

    // Stores F (destroying a different instance held before), becomes its
    // display and takes its state through RepeatDisplay. None only forgets.
    void SetWebFrame(TWebFrame *frame);
    // Stores F and the forward display, without replay.
    void AttachFrame(TWebFrame *frame, IWebDisplay *forward);
    void SetForwardDisplay(IWebDisplay *forward);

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
    friend class TNodeModel;
    TWebTreeNode(TNodeModel *model, quint64 id);

    void storeFrame(TWebFrame *frame);
    void updateOverlay();

    // Data.
    TNodeModel *m_model;
    TWebTreeNode *m_parent = nullptr;
    std::vector<TWebTreeNode *> m_children;
    quint64 m_id;
    int m_row = 0;
    int m_iconIndex = 0;
    bool m_unread = false;
    bool m_expanded = false;
    QString m_url;
    QString m_title;
    QString m_customCaption;

    // Runtime side.
    bool m_infoEmpty = true;
    bool m_progressEmpty = true;
    qint8 m_overlayIndex = -1;
    QPointer<TWebFrame> m_webFrame;
    IWebDisplay *m_forwardDisplay = nullptr;
    QByteArray m_savedHistory;
    // Made for a navigation of the parent's parked page that has not shown
    // its page yet.
    bool m_navigationPending = false;
};
