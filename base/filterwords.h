#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// One thing the tree filter looks for: a word, or a "quoted phrase" of
// several words to be found as it stands. The last word, while the user is
// still typing it (no space after it), is also the beginning of a longer
// word: a prefix.
struct TFilterTerm
{
    QString text; // a phrase's words are joined by single spaces
    bool prefix = false;

    bool IsPhrase() const { return text.contains(QLatin1Char(' ')); }
    bool operator==(const TFilterTerm &) const = default;
};

// What the user typed into the tree filter, read as terms: every term must
// be found, in any order.
struct TFilterWords
{
    QList<TFilterTerm> terms;

    bool isEmpty() const { return terms.isEmpty(); }
};
TFilterWords ParseFilterWords(const QString &typed);

// Text as the filter compares it: lower case, accents and other marks
// dropped ("Überlingen" and "uberlingen" compare equal), letters in their
// compatibility forms (ligatures split, full-width letters plain).
QString FoldForFilter(QStringView text);
