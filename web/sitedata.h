#pragma once

#include <QString>

// Where the engine keeps the sites' data (cookies, local storage, IndexedDB,
// the HTTP cache) for this process: a folder of the user's own, or empty for
// nowhere, which is off the record. Only one process may use a folder at a
// time: the start that holds the kept tree sets it, before the first page is
// made; later calls change nothing for pages already made.
void SetSiteDataFolder(const QString &folder);
QString SiteDataFolder();

// The folder beside the kept tree in the data folder dataFolder.
QString SiteDataFolderIn(const QString &dataFolder);
