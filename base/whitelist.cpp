/*
 * Decides whether an address begins with one of the prefixes listed in a text file. Load fixes the
 * path and records the file's stamp; each check compares the current stamp with that one, rereads
 * the file if they differ, and tries the entries in order until one fits. The free functions share
 * a single TWhitelist, which matches nothing until it is loaded.
 */
#include "base/whitelist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Bytes outside A to Z stay as they are, whatever the locale, which tolower would not promise.
char foldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool startsWithFolded(const QByteArray &address, const QByteArray &entry)
{
    if (address.size() < entry.size())
        return false;
    for (qsizetype i = 0; i < entry.size(); ++i) {
        if (foldAscii(address.at(i)) != foldAscii(entry.at(i)))
            return false;
    }
    return true;
}

TWhitelist &processWhitelist()
{
    // Built at the first call, so it does not depend on the order in which static objects are
    // initialised.
    static TWhitelist whitelist;
    return whitelist;
}

} // namespace

QList<QByteArray> TWhitelist::Parse(const QByteArray &text)
{
    QList<QByteArray> entries;
    qsizetype end = text.indexOf('\0');
    if (end < 0)
        end = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n')
            continue;
        entries.append(text.mid(start, i - start));
        // Takes CR LF as one break: in "a\r\nb" the CR at 1 ends "a", the LF is skipped and the
        // next entry starts at 3.
        if (c == '\r' && i + 1 < end && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < end)
        entries.append(text.mid(start, end - start));
    return entries;
}

TWhitelist::Stamp TWhitelist::currentStamp() const
{
    // The default size of -1 marks a file that is not there; an empty file has size 0 and is still
    // read.
    const QFileInfo info(m_path);
    if (m_path.isEmpty() || !info.exists() || info.isDir())
        return {};
    return { info.lastModified(), info.size() };
}

// Replaces the entries only after a complete read, so if the file is deleted while the program
// runs, the old entries go on applying.
bool TWhitelist::read()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    m_entries = Parse(text);
    return true;
}

void TWhitelist::Load(const QString &directory)
{
    m_path = QDir(directory).filePath(QStringLiteral("whitelist.txt"));
    m_stamp = currentStamp();
    // A failed read leaves the entries alone, so those of an earlier Load must go first.
    m_entries.clear();
    // A file that exists but cannot be read counts as empty.
    if (m_stamp.size >= 0)
        read();
}

bool TWhitelist::IsWhitelisted(const QString &address)
{
    if (address.isEmpty())
        return false;
    // The start-up stamp stays: once the file differs from its state then, it
    // is read again at every check.
    if (!(currentStamp() == m_stamp))
        read();
    // Addresses take the same 8-bit encoding as the file's bytes.
    const QByteArray bytes = address.toLocal8Bit();
    for (const QByteArray &entry : std::as_const(m_entries)) {
        if (startsWithFolded(bytes, entry))
            return true;
    }
    return false;
}

void LoadWhitelist(const QString &directory)
{
    processWhitelist().Load(directory);
}

bool IsWhitelisted(const QString &address)
{
    return processWhitelist().IsWhitelisted(address);
}
