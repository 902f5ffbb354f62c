#include "tree/treefilter.h"

#include "tree/nodemodel.h"

#include <algorithm>

bool NodeMatchesFilter(const TWebTreeNode *node, const QString &text) { return TFilterText(text).Matches(node); }

TFilterText::TFilterText(const QString &text)
    : m_matcher(text, Qt::CaseInsensitive)
{
    for (QChar ch : text)
        m_ascii = m_ascii && ch.unicode() < 0x80;
    m_folded = m_ascii ? text.toLower() : text;
}

bool TFilterText::FoundIn(QStringView haystack) const
{
    if (!m_ascii)
        return m_matcher.indexIn(haystack) >= 0;
    const qsizetype length = m_folded.size();
    if (length == 0)
        return true;
    const char16_t *needle = QStringView(m_folded).utf16();
    const char16_t *hay = haystack.utf16();
    const qsizetype last = haystack.size() - length;
    const auto lower = [](char16_t ch) -> char16_t { return ch >= u'A' && ch <= u'Z' ? ch | 0x20 : ch; };
    for (qsizetype i = 0; i <= last; ++i) {
        const char16_t ch = hay[i];
        // Some letters outside ASCII fold onto ASCII ones (the Kelvin sign
        // onto k): such a text takes the general search.
        if (ch >= 0x80)
            return m_matcher.indexIn(haystack) >= 0;
        if (lower(ch) != needle[0])
            continue;
        qsizetype j = 1;
        while (j < length && lower(hay[i + j]) == needle[j])
            ++j;
        if (j == length)
            return true;
    }
    // The tail that cannot hold the text may still hold such a letter.
    for (qsizetype i = std::max<qsizetype>(0, last + 1); i < haystack.size(); ++i) {
        if (hay[i] >= 0x80)
            return m_matcher.indexIn(haystack) >= 0;
    }
    return false;
}

bool TFilterText::Matches(const TWebTreeNode *node) const
{
    return FoundIn(node->Caption()) || FoundIn(node->URL());
}

TTreeFilter::TChanges TTreeFilter::Filter(const TNodeModel &model, const QString &text)
{
    const TFilterText filterText(text);
    if (m_entries.empty()) {
        // One walk in the tree's order, with a stack of its own: a browsing
        // history can be a chain far deeper than the call stack allows.
        std::vector<std::pair<TWebTreeNode *, int>> pending;
        for (int i = model.RootCount() - 1; i >= 0; --i)
            pending.emplace_back(model.Root(i), -1);
        while (!pending.empty()) {
            auto [item, parent] = pending.back();
            pending.pop_back();
            const int index = int(m_entries.size());
            m_entries.push_back({item, parent, filterText.Matches(item), false, false});
            for (int i = item->ChildCount() - 1; i >= 0; --i)
                pending.emplace_back(item->ChildNode(i), index);
        }
    } else {
        // Typing on only narrows: a node that did not contain the shorter
        // text cannot contain the longer one.
        const bool narrower = text.contains(m_lastText, Qt::CaseInsensitive);
        for (TEntry &entry : m_entries) {
            if (entry.match || !narrower)
                entry.match = filterText.Matches(entry.item);
            entry.visible = false;
            entry.visibleChild = false;
        }
    }
    m_lastText = text;
    // Children come after their parents: going backwards, each node has
    // heard from all of its children before it tells its parent.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        it->visible = it->match || it->visibleChild;
        if (it->visible && it->parent >= 0)
            m_entries[it->parent].visibleChild = true;
    }

    TChanges changes;
    for (const TEntry &entry : m_entries) {
        if (entry.visible) {
            if (m_hidden.remove(entry.item))
                changes.Show.append(entry.item);
            if (entry.visibleChild)
                changes.Expand.append(entry.item);
        } else if (entry.parent < 0 || m_entries[entry.parent].visible) {
            // A node inside a hidden branch needs nothing: its hidden
            // ancestor hides it.
            if (!m_hidden.contains(entry.item)) {
                m_hidden.insert(entry.item);
                changes.Hide.append(entry.item);
            }
        }
    }
    return changes;
}

QList<TWebTreeNode *> TTreeFilter::Clear()
{
    QList<TWebTreeNode *> shown(m_hidden.cbegin(), m_hidden.cend());
    m_hidden.clear();
    m_entries.clear();
    return shown;
}

void TTreeFilter::Forget(TWebTreeNode *node)
{
    m_entries.clear();
    if (m_hidden.isEmpty())
        return;
    TNodeModel::ForEachInBranch(node, [this](TWebTreeNode *item, int) { m_hidden.remove(item); });
}

QList<TWebTreeNode *> TTreeFilter::VisibleNodes() const
{
    QList<TWebTreeNode *> visible;
    for (const TEntry &entry : m_entries) {
        if (entry.visible)
            visible.append(entry.item);
    }
    return visible;
}
