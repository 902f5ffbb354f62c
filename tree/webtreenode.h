#pragma once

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
// - its runtime side: the browser instance stored on it (owned: destroying
//   the node releases it), its saved history, and the marks that say how its
//   page is kept (on screen, the overlay of its instance's state).
//
// Only its model (TNodeModel) changes either side, each change announced
// through the model's signals; everything else reads them here. Which node
// a browser instance's report lands on is decided elsewhere (the window's
// page recorder): a node only holds what it is given.
// Nodes are made and destroyed only by their model.
class TWebTreeNode final
{
public:
    static constexpr int UnreadImage = 42;
    static constexpr int OtherSiteImage = 7;
    // The blue folder, for a folder whose icon was never set.
    static constexpr int FolderImage = 9;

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
    // A node without an address is a folder (an imported bookmarks folder):
    // it names the nodes it holds and has no page of its own to load, and it
    // is never unread.
    bool IsFolder() const { return m_url.isEmpty(); }

    // Runtime side.
    TWebFrame *WebFrame() const { return m_webFrame; }
    // Whether the node's page is the one on screen.
    bool OnScreen() const { return m_onScreen; }
    // The image shown: the unread image or the icon; for a folder the
    // folder image while its icon is the default one.
    int ImageIndex() const
    {
        if (IsFolder())
            return m_iconIndex == 0 ? FolderImage : m_iconIndex;
        return m_unread ? UnreadImage : m_iconIndex;
    }
    // The overlay mark 0..3, or -1 for none.
    int OverlayIndex() const { return m_overlayIndex; }
    // The history of the node's browser instance while the node holds no
    // live instance: what a let-go instance left behind or a saved session
    // brought back. Showing the node makes an instance from it. Empty: none.
    const QByteArray &SavedHistory() const { return m_savedHistory; }
    // How the node's page is kept, for the user: "On screen", "Parked,
    // running", "Parked, frozen", "Saved history" or empty (no page).
    QString KeepingText() const;
    // What the node's tooltip says, as plain text: its address, and how its
    // page is kept.
    QString ToolTipText() const;

private:
    friend class TNodeModel;
    TWebTreeNode(TNodeModel *model, quint64 id);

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
    bool m_onScreen = false;
    qint8 m_overlayIndex = -1;
    QPointer<TWebFrame> m_webFrame;
    QByteArray m_savedHistory;
};
