#include "web/downloadlist.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

using namespace Qt::StringLiterals;

TDownloadList &TDownloadList::Instance()
{
    static TDownloadList list;
    return list;
}

quint64 TDownloadList::Add(TDownloadEntry entry)
{
    entry.id = ++m_lastId;
    if (!entry.started.isValid())
        entry.started = QDateTime::currentDateTime();
    m_entries.append(std::move(entry));
    Q_EMIT added(m_lastId);
    return m_lastId;
}

void TDownloadList::Update(const TDownloadEntry &entry)
{
    TDownloadEntry *kept = find(entry.id);
    if (!kept)
        return;
    TDownloadEntry next = entry;
    next.started = kept->started;
    if (next == *kept)
        return;
    *kept = std::move(next);
    Q_EMIT changed(entry.id);
}

const TDownloadEntry *TDownloadList::Find(quint64 id) const
{
    for (const TDownloadEntry &entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

TDownloadEntry *TDownloadList::find(quint64 id)
{
    return const_cast<TDownloadEntry *>(std::as_const(*this).Find(id));
}

void TDownloadList::Cancel(quint64 id)
{
    const TDownloadEntry *entry = Find(id);
    if (entry && entry->CanCancel() && m_hooks.cancel)
        m_hooks.cancel(*entry);
}

void TDownloadList::Retry(quint64 id)
{
    TDownloadEntry *entry = find(id);
    if (!entry || !entry->CanRetry() || !m_hooks.retry)
        return;
    entry->state = TDownloadEntry::Running;
    entry->receivedBytes = 0;
    entry->error.clear();
    const TDownloadEntry copy = *entry;
    Q_EMIT changed(id);
    m_hooks.retry(copy);
}

namespace {

// Characters that are no part of a file name a user would read: controls,
// and the invisible ones that reorder or hide what follows ("\u202e" makes
// "gpj.exe" read as "exe.jpg").
bool isInvisible(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Other_NotAssigned || category == QChar::Other_PrivateUse
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
}

// Characters that other file systems (a USB stick) refuse or that a shell
// or the desktop read specially.
bool isRefused(QChar c)
{
    return QStringView(u"/\\:*?\"<>|").contains(c);
}

// The extension that a number goes before: ".gz" of "a.gz", ".tar.gz" of
// "a.tar.gz"; none for a name without a dot after its first character.
qsizetype extensionStart(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return name.size();
    if (name.size() - dot > 16)
        return name.size();
    const qsizetype tar = name.lastIndexOf(u".tar."_s, -1, Qt::CaseInsensitive);
    if (tar > 0 && tar + 4 == dot)
        return tar;
    return dot;
}

// How many bytes the character starting at i takes in UTF-8, and in how
// many UTF-16 units it is written (two for a surrogate pair). A lone half of
// a pair is counted as the replacement character it is written as.
std::pair<int, int> utf8Length(QStringView text, qsizetype i)
{
    const char16_t unit = text.at(i).unicode();
    if (unit < 0x80)
        return { 1, 1 };
    if (unit < 0x800)
        return { 2, 1 };
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return { 4, 2 };
    return { 3, 1 };
}

// Cuts base once, at the end of the last whole character that leaves room
// for the extension within bytes of UTF-8; base + extension. Never half a
// surrogate pair, never half a UTF-8 sequence.
QString fitted(const QString &base, const QString &extension, int bytes)
{
    const qsizetype room = bytes - extension.toUtf8().size();
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < base.size()) {
        const auto [length, units] = utf8Length(base, end);
        if (used + length > room)
            break;
        used += length;
        end += units;
    }
    return base.left(end) + extension;
}

} // namespace

QString SafeDownloadName(const QString &suggested)
{
    // Only the last part of a path: the folder is the program's to choose.
    QString name = suggested.mid(qMax(suggested.lastIndexOf(u'/'), suggested.lastIndexOf(u'\\')) + 1);
    QString clean;
    clean.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isSurrogate()) {
            // A pair stands for one character; a lone half stands for none.
            if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
                const char32_t code = QChar::surrogateToUcs4(c, name.at(i + 1));
                const QChar::Category category = QChar::category(code);
                if (category != QChar::Other_NotAssigned && category != QChar::Other_PrivateUse
                    && category != QChar::Other_Format) {
                    clean += c;
                    clean += name.at(i + 1);
                }
                ++i;
            }
            continue;
        }
        if (isInvisible(c))
            continue;
        clean += isRefused(c) ? u'_' : c.isSpace() ? u' ' : c;
    }
    // No hidden file, nothing a file manager or shell shows differently.
    qsizetype start = 0;
    while (start < clean.size() && (clean.at(start) == u'.' || clean.at(start) == u' '))
        ++start;
    qsizetype end = clean.size();
    while (end > start && (clean.at(end - 1) == u'.' || clean.at(end - 1) == u' '))
        --end;
    clean = clean.mid(start, end - start);
    if (clean.isEmpty())
        return u"download"_s;
    const qsizetype split = extensionStart(clean);
    return fitted(clean.left(split), clean.mid(split), MaxNameBytes);
}

QString UniqueDownloadPath(const QString &folder, const QString &name,
                           const std::function<bool(const QString &path)> &taken)
{
    const auto inUse = [&taken](const QString &path) {
        if (taken)
            return taken(path);
        // A link, even one to nothing, is never written through.
        const QFileInfo file(path);
        return file.exists() || file.isSymLink();
    };
    const QDir dir(folder);
    const QString safe = SafeDownloadName(name);
    QString path = dir.absoluteFilePath(safe);
    if (!inUse(path))
        return path;
    const qsizetype split = extensionStart(safe);
    const QString extension = safe.mid(split);
    for (int n = 1;; ++n) {
        const QString number = u" (%1)"_s.arg(n);
        path = dir.absoluteFilePath(fitted(safe.left(split), number + extension, MaxNameBytes));
        if (!inUse(path))
            return path;
    }
}
