#pragma once

// Synthetic page texts for the benchmarks of the kept page texts
// (vl_pagetext_bench) and of the tree filter searching them
// (vl_filter_bench): the same vocabulary and the same texts in both, from
// fixed seeds.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

// Page texts that read like pages: sentences of words drawn by a Zipf
// distribution (the word of rank r about 1/r as often as the first) from a
// vocabulary of common English words followed by made-up ones, short words
// the more frequent; one made-up word in 97 carries an accent, and a few real
// accented words sit among the rest; about one token in 30 is a number.
class TCorpus
{
public:
    explicit TCorpus(int madeUp)
    {
        static const char *const common[] = {
            "the", "of", "and", "to", "a", "in", "is", "that", "for", "it", "as", "was", "with", "be", "by",
            "on", "not", "he", "i", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an",
            "they", "you", "were", "her", "she", "there", "one", "all", "we", "their", "been", "has", "more",
            "if", "who", "would", "can", "when", "will", "no", "out", "so", "up", "said", "what", "its",
            "about", "than", "into", "them", "only", "other", "new", "some", "could", "time", "these", "two",
            "may", "then", "first", "any", "like", "now", "my", "such", "make", "over", "our", "even", "most",
            "after", "also", "did", "many", "before", "must", "through", "back", "years", "where", "much",
            "your", "way", "well", "down", "should", "because", "each", "just", "those", "people"};
        static const char *const accented[] = {
            "café", "naïve", "Zürich", "São", "Málaga", "Ångström", "crème", "façade", "über", "résumé",
            "Kraków", "señor", "Curaçao", "déjà", "Ørsted", "Göteborg", "piñata", "Besançon", "Tromsø", "Łódź"};
        static const char *const onsets[] = {"", "b", "c", "d", "f", "g", "h", "j", "k", "l", "m", "n", "p",
                                             "r", "s", "t", "v", "w", "z", "br", "ch", "cl", "dr", "fl", "gr",
                                             "pl", "pr", "sh", "st", "th", "tr", "sp", "qu", "y"};
        static const char *const vowels[] = {"a", "e", "i", "o", "u", "a", "e", "i", "o", "ai", "ea", "ie", "ou", "oo", "y"};
        static const char *const codas[] = {"", "", "", "n", "r", "s", "t", "l", "m", "nd", "st", "ng", "ck", "x", "rd"};
        static const QChar plainVowels[] = {u'a', u'e', u'o', u'u', u'n', u'c'};
        static const QChar accentedVowels[] = {u'á', u'é', u'ö', u'ü', u'ñ', u'ç'};

        std::mt19937 rng(4711);
        QSet<QString> seen;
        for (const char *word : common) {
            m_words.append(QString::fromUtf8(word));
            seen.insert(m_words.constLast());
        }
        m_firstMadeUp = int(m_words.size());
        const auto pick = [&rng](const auto &list) { return list[rng() % std::size(list)]; };
        while (m_words.size() < m_firstMadeUp + madeUp) {
            const int rank = int(m_words.size()) - m_firstMadeUp + 1;
            // Every 2,500th rank a real accented word.
            if (rank % 2500 == 0 && rank / 2500 <= int(std::size(accented))) {
                const QString word = QString::fromUtf8(accented[rank / 2500 - 1]);
                if (!seen.contains(word)) {
                    seen.insert(word);
                    m_words.append(word);
                    continue;
                }
            }
            const int most = rank < 100 ? 2 : rank < 2000 ? 3 : 4;
            const int syllables = 1 + int(rng() % most);
            QString word;
            for (int s = 0; s < syllables; ++s) {
                word += QLatin1String(pick(onsets));
                word += QLatin1String(pick(vowels));
                if (s + 1 == syllables)
                    word += QLatin1String(pick(codas));
            }
            if (word.size() < 2 || seen.contains(word))
                continue;
            if (rank % 97 == 0) {
                for (int k = 0; k < int(std::size(plainVowels)); ++k) {
                    const qsizetype at = word.indexOf(plainVowels[k]);
                    if (at >= 0) {
                        word[at] = accentedVowels[k];
                        break;
                    }
                }
                if (seen.contains(word))
                    continue;
            }
            seen.insert(word);
            m_words.append(word);
        }
        double sum = 0;
        m_cumulative.reserve(m_words.size());
        for (qsizetype r = 0; r < m_words.size(); ++r) {
            sum += 1.0 / double(r + 1);
            m_cumulative.push_back(sum);
        }
        for (const QString &word : std::as_const(m_words))
            m_bytes.append(int(word.toUtf8().size()));
    }

    // The made-up word of the given rank among the made-up ones, 1 the most
    // frequent.
    QString MadeUp(int rank) const { return m_words.at(m_firstMadeUp + rank - 1); }
    int MadeUpCount() const { return int(m_words.size()) - m_firstMadeUp; }

    // A page's text of about the given UTF-8 bytes, the same for the same
    // seed.
    QString Text(int bytes, quint32 seed) const
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> unit(0.0, m_cumulative.back());
        QString text;
        text.reserve(bytes + 64);
        int size = 0;
        int sentence = 0;
        while (size < bytes) {
            const int words = 6 + int(rng() % 17);
            for (int w = 0; w < words; ++w) {
                QString token;
                int tokenBytes = 0;
                if (rng() % 30 == 0) {
                    switch (rng() % 3) {
                    case 0: token = QString::number(1900 + rng() % 130); break;
                    case 1: token = QString::number(rng() % 10000); break;
                    default: token = QStringLiteral("%1.%2").arg(rng() % 1000).arg(rng() % 100, 2, 10, QLatin1Char('0'));
                    }
                    tokenBytes = int(token.size());
                } else {
                    const auto at = std::upper_bound(m_cumulative.begin(), m_cumulative.end(), unit(rng));
                    const qsizetype r = std::min<qsizetype>(at - m_cumulative.begin(), m_words.size() - 1);
                    token = m_words.at(r);
                    tokenBytes = m_bytes.at(r);
                }
                if (w == 0 && !token.isEmpty())
                    token[0] = token.at(0).toUpper();
                text += token;
                size += tokenBytes;
                if (w + 1 < words) {
                    if (rng() % 12 == 0) {
                        text += u',';
                        ++size;
                    }
                    text += u' ';
                    ++size;
                }
            }
            text += rng() % 10 == 0 ? u'?' : u'.';
            ++sentence;
            text += sentence % 5 == 0 ? u'\n' : u' ';
            size += 2;
        }
        return text;
    }

private:
    QStringList m_words;
    QList<int> m_bytes;
    std::vector<double> m_cumulative;
    int m_firstMadeUp = 0;
};

// The size of corpus text i, 1 to 6 KB.
inline int corpusBytes(int i) { return 1024 + int((quint32(i) * 2654435761u) % (5 * 1024)); }
// Corpus text i: the same text for the same i on every run.
inline QString corpusText(const TCorpus &corpus, int i) { return corpus.Text(corpusBytes(i), quint32(i) + 1); }
