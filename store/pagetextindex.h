#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

// What the user typed into the tree filter, read as words: every word must
// be found, in any order; a "quoted phrase" must be found as it stands; the
// last word, while the user is still typing it (no space after it), is also
// the beginning of a longer word.
struct TFilterWords
{
    QStringList words;   // single words, the last one possibly a prefix
    QStringList phrases; // quoted phrases, each of two words or more
    bool lastIsPrefix = false;

    bool isEmpty() const { return words.isEmpty() && phrases.isEmpty(); }
};
TFilterWords ParseFilterWords(const QString &typed);

// The words as a query of the page-text index. Every word and phrase goes in
// as a quoted string, so nothing typed is read as the query language's own
// syntax (NEAR, AND, column names, stars, brackets). Empty when there is
// nothing to look for.
QString PageTextQuery(const TFilterWords &words);

// The kept page texts of a tree store, read on a connection of its own while
// the writer keeps writing (the store's log lets both go on). Opened only
// when the first search needs it: restoring the tree reads no text.
class TPageTextIndex
{
public:
    TPageTextIndex() = default;
    ~TPageTextIndex();
    TPageTextIndex(const TPageTextIndex &) = delete;
    TPageTextIndex &operator=(const TPageTextIndex &) = delete;

    // Opens the store at path read-only; false when it cannot be read.
    bool Open(const QString &path);
    bool IsOpen() const { return m_db != nullptr; }
    void Close();

    // A node whose text matched, with the text around the first match; the
    // matched words are enclosed in Mark characters.
    struct THit
    {
        quint64 nodeId = 0;
        QString snippet;
    };
    static constexpr QChar MarkStart = QChar(0xE000);
    static constexpr QChar MarkEnd = QChar(0xE001);
    // The nodes whose text matches the query (PageTextQuery), at most limit;
    // none on an error.
    QList<THit> Find(const QString &query, int limit) const;

private:
    sqlite3 *m_db = nullptr;
};
