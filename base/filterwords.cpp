/*
 * Splits the text of the tree filter into terms, and folds text for comparison. ParseFilterWords
 * walks the string once by index, taking spaces, quoted spans and bare words in turn, and marks
 * the final term as a prefix only when the text ends on a bare word. Terms keep the case and
 * accents they were typed with, since folding is a separate step that the parser does not take.
 */
#include "base/filterwords.h"

#include <QChar>

namespace {
bool isQuote(QChar c) { return c == QLatin1Char('"'); }

// The words of a quoted span joined by single spaces.
QString joinedWords(QStringView inside)
{
    QString joined;
    qsizetype i = 0;
    while (i < inside.size()) {
        while (i < inside.size() && inside.at(i).isSpace())
            ++i;
        qsizetype end = i;
        while (end < inside.size() && !inside.at(end).isSpace())
            ++end;
        // Trailing spaces leave end equal to i, so they add neither an empty word nor a stray
        // space.
        if (end > i) {
            if (!joined.isEmpty())
                joined += QLatin1Char(' ');
            joined += inside.mid(i, end - i);
        }
        i = end;
    }
    return joined;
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
        if (isQuote(c)) {
            qsizetype end = typed.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed span reaches to the end of the text; i then becomes n + 1, which still
            // ends the loop.
            if (end < 0)
                end = n;
            const QString inside = joinedWords(QStringView(typed).mid(i + 1, end - i - 1));
            if (!inside.isEmpty())
                result.terms.append({inside, false});
            i = end + 1;
            // An open quote is still being typed: its last word is no prefix.
            lastWasWord = false;
            continue;
        }
        qsizetype end = i;
        // A quote ends a word too: ab"c d" gives the word ab, then the phrase c d.
        while (end < n && !typed.at(end).isSpace() && !isQuote(typed.at(end)))
            ++end;
        result.terms.append({typed.mid(i, end - i), false});
        i = end;
        lastWasWord = true;
    }
    // The flag is set only after an append, so last() has a term to return.
    if (lastWasWord)
        result.terms.last().prefix = true;
    return result;
}

QString FoldForFilter(QStringView text)
{
    // Plain ASCII, the usual case, only needs lower case.
    bool ascii = true;
    for (QChar ch : text)
        ascii = ascii && ch.unicode() < 0x80;
    if (ascii)
        return text.toString().toLower();
    // Decomposing makes each accent a character of its own, which the loop can drop: "Ü" becomes
    // "U" and a combining mark, and ends as "u".
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar ch : decomposed) {
        const QChar::Category category = ch.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        folded += ch;
    }
    return folded.toCaseFolded();
}
