#include "store/pagetextindex.h"

#include <QDir>
#include <QRegularExpression>

#include <sqlite3.h>

namespace {
QString quoted(const QString &text)
{
    QString q = text;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}
} // namespace

TFilterWords ParseFilterWords(const QString &typed)
{
    TFilterWords result;
    qsizetype i = 0;
    const qsizetype n = typed.size();
    bool lastWasWord = false;
    while (i < n) {
        const QChar c = typed.at(i);
        if (c.isSpace()) {
            ++i;
            lastWasWord = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            const qsizetype end = typed.indexOf(QLatin1Char('"'), i + 1);
            const QString inside = typed.mid(i + 1, end < 0 ? -1 : end - i - 1);
            const QStringList parts = inside.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            if (parts.size() > 1)
                result.phrases.append(parts.join(QLatin1Char(' ')));
            else if (parts.size() == 1)
                result.words.append(parts.first());
            i = end < 0 ? n : end + 1;
            // An open quote is still being typed: its last word is no prefix.
            lastWasWord = false;
            continue;
        }
        qsizetype end = i;
        while (end < n && !typed.at(end).isSpace() && typed.at(end) != QLatin1Char('"'))
            ++end;
        result.words.append(typed.mid(i, end - i));
        i = end;
        lastWasWord = true;
    }
    result.lastIsPrefix = lastWasWord && !result.words.isEmpty();
    return result;
}

QString PageTextQuery(const TFilterWords &words)
{
    QStringList terms;
    for (qsizetype i = 0; i < words.words.size(); ++i) {
        QString term = quoted(words.words.at(i));
        if (words.lastIsPrefix && i == words.words.size() - 1)
            term += QLatin1Char('*');
        terms.append(term);
    }
    for (const QString &phrase : words.phrases)
        terms.append(quoted(phrase));
    return terms.join(QLatin1Char(' '));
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
