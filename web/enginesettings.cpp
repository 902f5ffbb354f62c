/*
 * Defines the process-wide engine hooks and download settings; calling a hook before it is
 * installed throws std::bad_function_call.
 */
#include "web/enginesettings.h"

std::function<QStringList()> TEngineSettings::SpellLanguages;
std::function<void(const QStringList &languages)> TEngineSettings::SetSpellLanguages;
std::function<void(std::function<void(const QString &note)> done)> TEngineSettings::ClearSiteData;

QString TDownloadPolicy::Folder;
bool TDownloadPolicy::Ask = true;
