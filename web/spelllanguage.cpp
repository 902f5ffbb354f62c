/*
 * Picks a dictionary name by ever looser comparison, returning at the first hit.
 */
#include "web/spelllanguage.h"

using namespace Qt::StringLiterals;

QString DefaultSpellLanguage(const QString &localeName, const QStringList &available)
{
    QString wanted = localeName;
    wanted.replace(u'_', u'-');
    if (available.contains(wanted))
        return wanted;
    // The user's language as another country spells it, before English.
    const QString language = wanted.section(u'-', 0, 0);
    for (const QString &candidate : available) {
        // With "de_AT", language is "de": a bare "de" matches as well as "de-CH", whichever is
        // listed first.
        if (candidate == language || candidate.section(u'-', 0, 0) == language)
            return candidate;
    }
    if (available.contains(u"en-US"_s))
        return u"en-US"_s;
    // Unlike at(0), value(0) allows an empty list and gives an empty string.
    return available.value(0);
}
