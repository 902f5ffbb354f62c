#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringMatcher>

#include <vector>

class TNodeModel;
class TWebTreeNode;

// Whether a node's caption or address contains the text, ignoring case. An
// empty text is contained in everything.
bool NodeMatchesFilter(const TWebTreeNode *node, const QString &text);

// A text to find in captions and addresses, ignoring case. Texts of plain
// ASCII, the usual case, are compared by hand, which is several times faster
// than a general case-insensitive search.
class TFilterText
{
public:
    explicit TFilterText(const QString &text);
    bool FoundIn(QStringView haystack) const;
    bool Matches(const TWebTreeNode *node) const;

private:
    QString m_folded; // lower case when m_ascii
    bool m_ascii = true;
    QStringMatcher m_matcher;
};

// Decides which nodes of a tree a filter text leaves visible: the nodes that
// match and all their ancestors, which are to be shown expanded. It keeps
// which nodes it has had hidden, so that each new text yields only the changes
// a view must make, and only the topmost node of a hidden branch is hidden.
// It never changes the tree; it reads captions and addresses.
class TTreeFilter
{
public:
    // What a view must change to show the tree under a new text.
    struct TChanges
    {
        // Not visible, under a visible parent (or at the top level), and not
        // hidden yet.
        QList<TWebTreeNode *> Hide;
        // Hidden by the filter before, visible now.
        QList<TWebTreeNode *> Show;
        // Visible nodes with a visible child: expanded while filtered.
        QList<TWebTreeNode *> Expand;
    };

    // Filters the model's tree with a non-empty text.
    TChanges Filter(const TNodeModel &model, const QString &text);
    // Ends filtering: the nodes hidden by the filter, to be shown again.
    QList<TWebTreeNode *> Clear();
    // Forgets a node and its branch, about to leave the tree.
    void Forget(TWebTreeNode *node);
    // A node was added or changed its caption or address: the next Filter
    // walks the tree again and tests every node.
    void TreeChanged() { m_entries.clear(); }

    // The nodes the last Filter left visible, in the tree's order.
    QList<TWebTreeNode *> VisibleNodes() const;
    // The nodes the filter keeps hidden now.
    const QSet<TWebTreeNode *> &Hidden() const { return m_hidden; }

private:
    struct TEntry
    {
        TWebTreeNode *item;
        int parent; // index of the parent's entry, -1 at the top level
        bool match;
        bool visible;
        bool visibleChild;
    };

    // The tree of the last Filter, parents before their children, kept for
    // the next text as long as the tree does not change.
    std::vector<TEntry> m_entries;
    QString m_lastText;
    QSet<TWebTreeNode *> m_hidden;
};
