#include "store/pagetextindex.h"

#include <QDir>

#include <sqlite3.h>

namespace {
QString quoted(const QString &text)
{
    QString q = text;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}
} // namespace

QString PageTextQuery(const TFilterTerm &term)
{
    return term.text.isEmpty() ? QString() : quoted(term.text) + (term.prefix ? QStringLiteral("*") : QString());
}

QString PageTextQuery(const TFilterWords &words)
{
    QStringList terms;
    for (const TFilterTerm &term : words.terms)
        terms.append(PageTextQuery(term));
    terms.removeAll(QString());
    return terms.join(QLatin1Char(' '));
}

QString PageTextAnyQuery(const TFilterWords &words)
{
    QStringList terms;
    for (const TFilterTerm &term : words.terms)
        terms.append(PageTextQuery(term));
    terms.removeAll(QString());
    return terms.join(QStringLiteral(" OR "));
}

TPageTextIndex::~TPageTextIndex() { Close(); }

bool TPageTextIndex::Open(const QString &path)
{
    Close();
    const QByteArray name = QDir::toNativeSeparators(path).toUtf8();
    if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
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

QList<TPageTextIndex::THit> TPageTextIndex::Find(const QString &query, int limit) const
{
    QList<THit> hits;
    if (!m_db || query.isEmpty() || limit <= 0)
        return hits;
    sqlite3_stmt *stmt = nullptr;
    const char *sql = "SELECT rowid, snippet(pagetext, 0, char(57344), char(57345), '…', 12) FROM pagetext "
                      "WHERE pagetext MATCH ?1 ORDER BY rank LIMIT ?2";
    if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return hits;
    const QByteArray utf8 = query.toUtf8();
    sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt, 2, limit);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        THit hit;
        hit.nodeId = quint64(sqlite3_column_int64(stmt, 0));
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
        hit.snippet = QString::fromUtf8(text, sqlite3_column_bytes(stmt, 1));
        hits.append(hit);
    }
    sqlite3_finalize(stmt);
    return hits;
}

QList<quint64> TPageTextIndex::FindNodes(const QString &query) const
{
    QList<quint64> nodes;
    if (!m_db || query.isEmpty())
        return nodes;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT rowid FROM pagetext WHERE pagetext MATCH ?1", -1, &stmt, nullptr) != SQLITE_OK)
        return nodes;
    const QByteArray utf8 = query.toUtf8();
    sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        nodes.append(quint64(sqlite3_column_int64(stmt, 0)));
    sqlite3_finalize(stmt);
    return nodes;
}

QString TPageTextIndex::Snippet(quint64 nodeId, const QString &query) const
{
    QString snippet;
    if (!m_db || query.isEmpty())
        return snippet;
    sqlite3_stmt *stmt = nullptr;
    const char *sql = "SELECT snippet(pagetext, 0, char(57344), char(57345), '…', 12) FROM pagetext "
                      "WHERE pagetext MATCH ?1 AND rowid = ?2";
    if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return snippet;
    const QByteArray utf8 = query.toUtf8();
    sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 2, qint64(nodeId));
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        snippet = QString::fromUtf8(text, sqlite3_column_bytes(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return snippet;
}
