#include "tree/treefilter.h"

#include "tree/nodemodel.h"
#include "tree/webtreenode.h"

#include <QUrl>

#include <algorithm>

namespace {

enum class TFound { No, Yes, NotAscii };

// Looks for a lower-case ASCII needle in a haystack of plain ASCII, ignoring
// case, which is several times faster than folding the haystack first. Gives
// up at the first letter outside ASCII: such a haystack is folded.
TFound findAscii(QStringView haystack, QStringView needle)
{
    const qsizetype length = needle.size();
    const char16_t *hay = haystack.utf16();
    const char16_t *want = needle.utf16();
    const qsizetype last = haystack.size() - length;
    const auto lower = [](char16_t ch) -> char16_t { return ch >= u'A' && ch <= u'Z' ? ch | 0x20 : ch; };
    for (qsizetype i = 0; i <= last; ++i) {
        const char16_t ch = hay[i];
        if (ch >= 0x80)
            return TFound::NotAscii;
        if (lower(ch) != want[0])
            continue;
        qsizetype j = 1;
        while (j < length && lower(hay[i + j]) == want[j])
            ++j;
        if (j == length)
            return TFound::Yes;
    }
    // The tail that cannot hold the needle may still hold such a letter.
    for (qsizetype i = std::max<qsizetype>(0, last + 1); i < haystack.size(); ++i) {
        if (hay[i] >= 0x80)
            return TFound::NotAscii;
    }
    return TFound::No;
}

// Nodes keep addresses encoded: their percent-encoded letters and an
// international host are read as the user reads them.
bool encodedAddress(QStringView address)
{
    return address.contains(u'%') || address.contains(u"xn--", Qt::CaseInsensitive);
}

QString readableAddress(QStringView address)
{
    const QUrl url(address.toString(), QUrl::TolerantMode);
    return url.isValid() ? url.toDisplayString() : address.toString();
}

// The key of a term's answer from the text source.
QString answerKey(const TFilterTerm &term) { return term.text + (term.prefix ? u"*" : u"."); }

} // namespace

bool WorthAskingTexts(const TFilterTerm &term)
{
    if (!term.prefix || term.text.size() >= MinTextPrefixChars)
        return true;
    // A word of a script written without spaces is a run of characters up
    // to the next punctuation: two of them may well begin it.
    for (QChar ch : term.text) {
        if (ch.unicode() >= 0x2E80)
            return true;
    }
    return false;
}

QString PlainSnippet(const QString &snippet)
{
    QString plain = snippet;
    plain.remove(SnippetMarkStart);
    plain.remove(SnippetMarkEnd);
    return plain;
}

TTreeFilter::TTreeFilter(const TNodeModel *nodes)
    : m_nodes(nodes)
{
}

TTreeFilter::~TTreeFilter() = default;

quint8 TTreeFilter::flags(const TWebTreeNode *node) const
{
    return m_flags.Value(node->Id());
}

quint8 &TTreeFilter::flagsOf(const TWebTreeNode *node)
{
    return m_flags[node->Id()];
}

bool TTreeFilter::Shows(const TWebTreeNode *node) const { return node && (flags(node) & ShownFlag); }

bool TTreeFilter::Found(const TWebTreeNode *node) const { return node && (flags(node) & FoundFlag); }

bool TTreeFilter::contains(const TWebTreeNode *node, int field, QStringView haystack, const TTerm &term) const
{
    if (term.folded.isEmpty())
        return true;
    const bool decode = field == 1 && encodedAddress(haystack);
    if (term.ascii && !decode) {
        const TFound found = findAscii(haystack, term.folded);
        if (found != TFound::NotAscii)
            return found == TFound::Yes;
    }
    // Folded once and kept while the text stays the same: a tree of pages
    // in another script folds nothing again from one keystroke to the next.
    const quint64 key = node->Id() * 2 + quint64(field);
    auto it = m_folded.find(key);
    if (it == m_folded.end() || it->first != haystack) {
        const QString readable = decode ? readableAddress(haystack) : QString();
        it = m_folded.insert(
                key,
                { haystack.toString(), FoldForFilter(decode ? QStringView(readable) : haystack) });
    }
    return it->second.contains(term.folded);
}

bool TTreeFilter::termInNode(int term, const TWebTreeNode *node) const
{
    const TTerm &t = m_terms[size_t(term)];
    return contains(node, 0, node->Caption(), t) || contains(node, 1, node->URL(), t);
}

bool TTreeFilter::matches(const TWebTreeNode *node) const
{
    const quint32 text = m_textBits.Value(node->Id());
    for (size_t i = 0; i < m_terms.size(); ++i) {
        if (i < 32 && (text & (quint32(1) << i)))
            continue;
        if (!termInNode(int(i), node))
            return false;
    }
    return true;
}

bool TTreeFilter::FoundByText(const TWebTreeNode *node) const
{
    if (!Found(node))
        return false;
    for (size_t i = 0; i < m_terms.size(); ++i) {
        if (!termInNode(int(i), node))
            return true;
    }
    return false;
}

QString TTreeFilter::Why(const TWebTreeNode *node) const
{
    if (!m_source || !FoundByText(node))
        return {};
    auto it = m_snippets.constFind(node->Id());
    if (it == m_snippets.constEnd())
        it = m_snippets.insert(node->Id(), m_source->Snippet(node->Id(), m_words));
    return *it;
}

void TTreeFilter::SetText(const QString &typed)
{
    // Typing on, without quotes, only narrows: a node that did not hold the
    // shorter text cannot hold the longer one.
    // Unless a term is asked of the page texts now that was not before
    // (its third letter typed): those may find nodes the shorter text did not.
    const auto asked = [](const TFilterWords &words) {
        return std::count_if(words.terms.cbegin(), words.terms.cend(), WorthAskingTexts);
    };
    const TFilterWords words = ParseFilterWords(typed);
    const bool narrower = !m_entries.empty() && !m_text.isEmpty() && typed.startsWith(m_text) &&
                          !typed.contains(QLatin1Char('"')) && (!m_source || asked(words) == asked(m_words));
    m_text = typed;
    m_words = words;
    m_terms.clear();
    for (const TFilterTerm &term : m_words.terms) {
        TTerm t{FoldForFilter(term.text), true};
        for (QChar ch : t.folded)
            t.ascii = t.ascii && ch.unicode() < 0x80;
        m_terms.push_back(t);
    }
    m_snippets.clear();
    askTextSource();
    if (m_words.isEmpty()) {
        m_flags.Clear();
        m_shownCount = 0;
        return;
    }
    decide(narrower);
}

void TTreeFilter::askTextSource()
{
    if (!m_source || m_terms.empty()) {
        m_textBits.Clear();
        m_textAnswers.clear();
        return;
    }
    m_textBits.Reset(m_nodes->NextId(), m_nodes->NodeCount());
    // Only the term being typed changes from one keystroke to the next: the
    // others' answers are kept.
    QHash<QString, QList<quint64>> answers;
    for (qsizetype i = 0; i < m_words.terms.size() && i < 32; ++i) {
        const TFilterTerm &term = m_words.terms.at(i);
        if (!WorthAskingTexts(term))
            continue;
        const QString key = answerKey(term);
        auto known = m_textAnswers.constFind(key);
        const QList<quint64> nodes = known != m_textAnswers.constEnd() ? *known : m_source->NodesWith(term);
        answers.insert(key, nodes);
        // Only the tree's own nodes: the table stays the tree's size.
        for (quint64 id : nodes) {
            if (m_nodes->NodeById(id))
                m_textBits[id] |= quint32(1) << i;
        }
    }
    m_textAnswers.swap(answers);
}

void TTreeFilter::decide(bool narrower)
{
    if (m_entries.empty()) {
        // One walk in the tree's order, with a stack of its own: a browsing
        // history can be a chain far deeper than the call stack allows.
        m_flags.Reset(m_nodes->NextId(), m_nodes->NodeCount());
        m_entries.reserve(size_t(m_nodes->NodeCount()));
        std::vector<std::pair<TWebTreeNode *, int>> pending;
        for (int i = m_nodes->RootCount() - 1; i >= 0; --i)
            pending.emplace_back(m_nodes->Root(i), -1);
        while (!pending.empty()) {
            auto [node, parent] = pending.back();
            pending.pop_back();
            const int index = int(m_entries.size());
            m_entries.push_back({node, parent});
            flagsOf(node) = matches(node) ? FoundFlag : 0;
            for (int i = node->ChildCount() - 1; i >= 0; --i)
                pending.emplace_back(node->ChildNode(i), index);
        }
    } else {
        for (const TEntry &entry : m_entries) {
            quint8 &f = flagsOf(entry.node);
            const bool wasFound = f & FoundFlag;
            f = (wasFound || !narrower) && matches(entry.node) ? FoundFlag : 0;
        }
    }
    // Children come after their parents: going backwards, each node has
    // heard from all of its children before it tells its parent.
    m_shownCount = 0;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        quint8 &f = flagsOf(it->node);
        if (f) {
            f |= ShownFlag;
            ++m_shownCount;
            if (it->parent >= 0)
                flagsOf(m_entries[size_t(it->parent)].node) |= ShownFlag;
        }
    }
}

void TTreeFilter::show(TWebTreeNode *node)
{
    quint8 &f = flagsOf(node);
    if (!(f & ShownFlag))
        ++m_shownCount;
    f |= FoundFlag | ShownFlag;
    for (TWebTreeNode *up = node->ParentNode(); up && !(flagsOf(up) & ShownFlag); up = up->ParentNode()) {
        flagsOf(up) |= ShownFlag;
        ++m_shownCount;
    }
}

bool TTreeFilter::BranchArrived(TWebTreeNode *branch)
{
    m_entries.clear();
    if (IsEmpty() || !branch)
        return false;
    const int before = m_shownCount;
    TNodeModel::ForEachInBranch(branch, [this](TWebTreeNode *node, int) {
        if (matches(node))
            show(node);
    });
    return m_shownCount != before;
}

void TTreeFilter::BranchLeaving(TWebTreeNode *branch)
{
    m_entries.clear();
    if (IsEmpty() || !branch)
        return;
    TNodeModel::ForEachInBranch(branch, [this](TWebTreeNode *node, int) {
        quint8 &f = flagsOf(node);
        if (f & ShownFlag)
            --m_shownCount;
        f = 0;
    });
}

bool TTreeFilter::Retest(TWebTreeNode *node)
{
    m_entries.clear();
    m_snippets.remove(node->Id());
    if (IsEmpty())
        return false;
    const bool wasShown = Shows(node);
    if (matches(node)) {
        show(node);
        return !wasShown;
    }
    flagsOf(node) &= quint8(~FoundFlag);
    return false;
}

bool TTreeFilter::Hide(const TWebTreeNode *node)
{
    if (!node || !Shows(node) || Found(node))
        return false;
    for (int i = 0; i < node->ChildCount(); ++i) {
        if (Shows(node->ChildNode(i)))
            return false;
    }
    flagsOf(node) = 0;
    --m_shownCount;
    return true;
}

void TTreeFilter::Forget()
{
    m_entries.clear();
    m_flags.Clear();
    m_shownCount = 0;
    m_folded.clear();
    m_snippets.clear();
}

void TTreeFilter::Refresh()
{
    m_entries.clear();
    m_snippets.clear();
    if (IsEmpty())
        return;
    m_textAnswers.clear();
    askTextSource();
    decide(false);
}
