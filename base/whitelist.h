#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The pop-up whitelist: address prefixes, one a line, in "whitelist.txt"
// beside the executable. Pages whose address starts with an entry may open
// pop-ups. Entries and addresses are compared as 8-bit text in the locale's
// encoding.
class TWhitelist
{
public:
    // Splits the file's bytes into entries: CR LF, a lone CR and a lone LF
    // each end a line, a NUL ends the text, nothing is trimmed, a blank line
    // is an empty entry and a break at the very end adds none.
    static QList<QByteArray> Parse(const QByteArray &text);

    // Reads the file in the directory (absent is fine: no entries).
    void Load(const QString &directory);
    // Whether the address starts with an entry, letters A to Z folded. The
    // file is read again when it differs from its state at start-up; a read
    // that fails keeps the entries. An empty address never matches.
    bool IsWhitelisted(const QString &address);

    const QString &Path() const { return m_path; }
    const QList<QByteArray> &Entries() const { return m_entries; }

private:
    // The file's stamp: its modification time at full precision and its
    // size; invalid for a missing file or a directory.
    struct Stamp
    {
        QDateTime modified;
        qint64 size = -1;
        bool operator==(const Stamp &other) const
        {
            return modified == other.modified && size == other.size;
        }
    };
    Stamp currentStamp() const;
    bool read();

    QString m_path;
    Stamp m_stamp;
    QList<QByteArray> m_entries;
};

// The process-wide whitelist, loaded at start-up.
void LoadWhitelist(const QString &directory);
bool IsWhitelisted(const QString &address);
