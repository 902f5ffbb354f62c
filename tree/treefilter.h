#pragma once

#include "base/filterwords.h"
#include "tree/nodeidtable.h"

#include <QHash>
#include <QList>
#include <QString>

#include <utility>
#include <vector>

class TNodeModel;
class TWebTreeNode;

// Where the filter finds the words of the pages the tree has shown: the
// store's text index, or a table in a test. Asked once per term and
// keystroke, and for a snippet only when a row's explanation is wanted.
class TPageTextSource
{
public:
    virtual ~TPageTextSource() = default;
    // The ids of the nodes whose kept page text holds the term.
    virtual QList<quint64> NodesWith(const TFilterTerm &term) = 0;
    // The text around the first of the words in the node's kept text, each
    // word found between SnippetMarkStart and SnippetMarkEnd; empty when the
    // node's text holds none of them.
    virtual QString Snippet(quint64 nodeId, const TFilterWords &words) = 0;
};

// The marks around a found word in a snippet: characters of the private use
// area, which no page text sent to the filter keeps (the store's snippets
// are made with them).
inline constexpr QChar SnippetMarkStart = QChar(0xE000);
inline constexpr QChar SnippetMarkEnd = QChar(0xE001);

// Whether the page texts are asked about a term. Not about the first one or
// two letters of a word still being typed: nearly every page holds a word
// that begins so, which narrows nothing and costs the most to look up; the
// term is looked for in captions and addresses alone until it is longer.
inline constexpr int MinTextPrefixChars = 3;
bool WorthAskingTexts(const TFilterTerm &term);

// A snippet as plain text, its marks taken out.
QString PlainSnippet(const QString &snippet);

// The tree filter's decision: which nodes the filtered tree shows. A node is
// found when every term typed is in its caption, its address or its kept
// page text (case and accents ignored; a term's parts may be in different
// places), and shown when it is found or has a shown child. The shown-row
// list (tree/shownrows.h) lays the shown nodes out in the tree's order and
// tells the filter how the tree changes, through the calls below, in the
// order the changes happen; the filter never changes a node.
//
// Found and shown are flags by node id, in a table that costs what the tree
// holds, whatever its ids. The walk of the tree is kept while the tree stays
// as it was: typing on re-tests only the nodes that were found.
class TTreeFilter
{
public:
    explicit TTreeFilter(const TNodeModel *nodes);
    ~TTreeFilter();
    TTreeFilter(const TTreeFilter &) = delete;
    TTreeFilter &operator=(const TTreeFilter &) = delete;

    // Where page texts are looked up; none: captions and addresses only.
    // The source must outlive the filter or be set to none first.
    void SetTextSource(TPageTextSource *source) { m_source = source; }
    TPageTextSource *TextSource() const { return m_source; }

    // Decides afresh for what the user typed. Nothing typed (or only spaces
    // and quotes) shows no node.
    void SetText(const QString &typed);
    const QString &Text() const { return m_text; }
    const TFilterWords &Words() const { return m_words; }
    bool IsEmpty() const { return m_words.isEmpty(); }

    bool Shows(const TWebTreeNode *node) const;
    bool Found(const TWebTreeNode *node) const;
    int NodesShown() const { return m_shownCount; }
    // Whether the node is found only thanks to its page's text: a term in
    // neither its caption nor its address.
    bool FoundByText(const TWebTreeNode *node) const;
    // Why the node is found, when its text is why: the text around the
    // words (see TPageTextSource::Snippet); empty otherwise.
    QString Why(const TWebTreeNode *node) const;

    // The tree changes, each told before the shown-row list lays it out.
    // A branch arrived (added, or moved in): its found nodes and their
    // ancestors are shown. Returns whether any node became shown.
    bool BranchArrived(TWebTreeNode *branch);
    // A branch leaves (removed, or moved away): its nodes are neither found
    // nor shown any more. Its ancestors are told by Prune afterwards.
    void BranchLeaving(TWebTreeNode *branch);
    // The node's caption or address changed: tests it again. Returns whether
    // it became shown.
    bool Retest(TWebTreeNode *node);
    // Hides the node if it is not found and hasChild says it has no shown
    // child left.
    // Returns whether it did.
    bool Hide(const TWebTreeNode *node);
    // The tree was replaced or is about to be: forgets every flag, and
    // decides afresh when told Refresh.
    void Forget();
    void Refresh();

private:
    enum : quint8 { FoundFlag = 1, ShownFlag = 2 };
    // One node of the tree as the last walk found it.
    struct TEntry
    {
        TWebTreeNode *node;
        int parent; // index of the parent's entry, -1 at the top level
    };
    // A term as captions and addresses are searched for it.
    struct TTerm
    {
        QString folded;
        bool ascii = true;
    };

    quint8 flags(const TWebTreeNode *node) const;
    quint8 &flagsOf(const TWebTreeNode *node);
    bool termInNode(int term, const TWebTreeNode *node) const;
    bool matches(const TWebTreeNode *node) const;
    void show(TWebTreeNode *node);
    void decide(bool narrower);
    void askTextSource();
    // The folded caption or address of a node, cached when not plain ASCII
    // (an encoded address is folded as it reads decoded).
    bool contains(const TWebTreeNode *node, int field, QStringView haystack, const TTerm &term) const;

    const TNodeModel *m_nodes;
    TPageTextSource *m_source = nullptr;
    QString m_text;
    TFilterWords m_words;
    std::vector<TTerm> m_terms;
    // By node id: FoundFlag, ShownFlag.
    TNodeIdTable<quint8> m_flags;
    int m_shownCount = 0;
    // By node id: a bit for each of the first 32 terms that the node's page
    // text holds.
    TNodeIdTable<quint32> m_textBits;
    // The text source's answers for the terms of the last keystroke.
    QHash<QString, QList<quint64>> m_textAnswers;
    std::vector<TEntry> m_entries;
    // Folded captions and addresses that are not plain ASCII or are encoded,
    // by id * 2 (+ 1 for the address).
    // Each with the text it was folded from.
    mutable QHash<quint64, std::pair<QString, QString>> m_folded;
    mutable QHash<quint64, QString> m_snippets;
};
