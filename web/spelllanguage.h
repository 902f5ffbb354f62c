#pragma once

#include <QString>
#include <QStringList>

// The language text fields are spell-checked in when the user has chosen
// none: the dictionary of the user's locale (localeName as QLocale names it,
// "en_GB", named as the engine names its dictionaries, "en-GB"), else one of
// the same language for another country ("de-DE" for "de_AT"), else US
// English, else the first of available; empty when there is no dictionary.
QString DefaultSpellLanguage(const QString &localeName, const QStringList &available);
