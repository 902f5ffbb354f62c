#pragma once

#include "base/filterwords.h"

#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

// The words as a query of the page-text index. Every word and phrase goes in
// as a quoted string, so nothing typed is read as the query language's own
// syntax (NEAR, AND, column names, stars, brackets). Empty when there is
// nothing to look for.
QString PageTextQuery(const TFilterWords &words);
QString PageTextQuery(const TFilterTerm &term);
// A query matching a text that holds any of the words: what a snippet of a
// node found partly by its caption marks.
QString PageTextAnyQuery(const TFilterWords &words);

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
    // The nodes whose text matches the query, without the text: what a
    // keystroke in the filter asks for.
    QList<quint64> FindNodes(const QString &query) const;
    // The text around the query's first match in the node's text, marked as
    // Find marks it; empty when the node's text does not match.
    QString Snippet(quint64 nodeId, const QString &query) const;

private:
    sqlite3 *m_db = nullptr;
};
