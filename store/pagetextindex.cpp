/*
 * Turns filter words into full-text match expressions and runs them against the pagetext table of
 * a SQLite file over a read-only connection. The query functions quote and join the terms; Find,
 * FindNodes and Snippet hand the resulting string to a short-lived TQuery, which prepares the
 * statement and binds the text. Without an open connection, or with an empty query, a search gives
 * an empty result.
 */
#include "store/pagetextindex.h"

#include <QDir>

#include <sqlite3.h>

namespace {
QString quoted(const QString &text)
{
    // An inner double quote is doubled so that it cannot end the string early: a"b becomes "a""b".
    QString q = text;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}
} // namespace

QString PageTextQuery(const TFilterTerm &term)
{
    // The star stands outside the quotes, where it asks for a prefix match: foo with prefix set
    // gives "foo"*.
    return term.text.isEmpty() ? QString() : quoted(term.text) + (term.prefix ? QStringLiteral("*") : QString());
}

namespace {
// The words' terms as queries, joined by what stands between them.
QString joinedTerms(const TFilterWords &words, const QString &between)
{
    QStringList terms;
    for (const TFilterTerm &term : words.terms)
        terms.append(PageTextQuery(term));
    // A term without text gives an empty string, which would leave an OR with no operand.
    terms.removeAll(QString());
    return terms.join(between);
}
} // namespace

QString PageTextQuery(const TFilterWords &words) { return joinedTerms(words, QStringLiteral(" ")); }

QString PageTextAnyQuery(const TFilterWords &words) { return joinedTerms(words, QStringLiteral(" OR ")); }

TPageTextIndex::~TPageTextIndex() { Close(); }

bool TPageTextIndex::Open(const QString &path)
{
    Close();
    const QByteArray name = QDir::toNativeSeparators(path).toUtf8();
    if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails; closing it also makes IsOpen
        // false.
        Close();
        return false;
    }
    sqlite3_busy_timeout(m_db, 1000);
    return true;
}

void TPageTextIndex::Close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

namespace {

// A statement over the texts with the query bound as ?1, finalised when it
// goes; none when the index cannot take it.
class TQuery
{
public:
    TQuery(sqlite3 *db, const char *sql, const QString &query)
    {
        if (!db || query.isEmpty() || sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            return;
        const QByteArray utf8 = query.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as utf8 ends with the constructor.
        sqlite3_bind_text(m_stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    ~TQuery() { sqlite3_finalize(m_stmt); }
    TQuery(const TQuery &) = delete;
    TQuery &operator=(const TQuery &) = delete;

    sqlite3_stmt *get() const { return m_stmt; }
    bool next() const { return m_stmt && sqlite3_step(m_stmt) == SQLITE_ROW; }
    QString text(int column) const
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column));
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace

QList<TPageTextIndex::THit> TPageTextIndex::Find(const QString &query, int limit) const
{
    QList<THit> hits;
    // SQLite takes a negative LIMIT as no limit at all.
    if (limit <= 0)
        return hits;
    // 57344 and 57345 are 0xE000 and 0xE001: they must stay equal to MarkStart and MarkEnd.
    const TQuery find(m_db,
                      "SELECT rowid, snippet(pagetext, 0, char(57344), char(57345), '…', 12) FROM pagetext "
                      "WHERE pagetext MATCH ?1 ORDER BY rank LIMIT ?2",
                      query);
    if (find.get())
        sqlite3_bind_int(find.get(), 2, limit);
    while (find.next())
        hits.append({quint64(sqlite3_column_int64(find.get(), 0)), find.text(1)});
    return hits;
}

QList<quint64> TPageTextIndex::FindNodes(const QString &query) const
{
    QList<quint64> nodes;
    const TQuery find(m_db, "SELECT rowid FROM pagetext WHERE pagetext MATCH ?1", query);
    while (find.next())
        nodes.append(quint64(sqlite3_column_int64(find.get(), 0)));
    return nodes;
}

QString TPageTextIndex::Snippet(quint64 nodeId, const QString &query) const
{
    const TQuery find(m_db,
                      "SELECT snippet(pagetext, 0, char(57344), char(57345), '…', 12) FROM pagetext "
                      "WHERE pagetext MATCH ?1 AND rowid = ?2",
                      query);
    // The constructor binds only ?1. The cast keeps all 64 bits, as does the cast back in the
    // other searches.
    if (find.get())
        sqlite3_bind_int64(find.get(), 2, qint64(nodeId));
    return find.next() ? find.text(0) : QString();
}
