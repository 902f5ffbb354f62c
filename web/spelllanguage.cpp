#include "web/spelllanguage.h"

using namespace Qt::StringLiterals;

QString DefaultSpellLanguage(const QString &localeName, const QStringList &available)
{
    QString wanted = localeName;
    wanted.replace(u'_', u'-');
    for (const QString &language : { wanted, u"en-US"_s }) {
        if (available.contains(language))
            return language;
    }
    return available.value(0);
}
