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

// Sites' stores the engine cannot clear while it runs (local storage,
// IndexedDB, service workers and the like), and the HTTP cache, whose
// clearing while pages load held up the next load (Qt 6.4 under X), are
// cleared at the next start of the folder, before the engine uses it:
// MarkSiteStoresForClearing(folder) notes that in the folder;
// ClearMarkedSiteStores(folder), called before a profile is made on the
// folder, then deletes everything in its cache folder and everything in its
// storage folder except the stores the engine clears while it runs
// (cookies, visited links) and its own records, and takes the note away once
// all of it is gone (what sites stored between the note and the start goes
// too). Nothing outside folder is touched: links are removed, never
// followed. Both return false when the file system refused.
bool MarkSiteStoresForClearing(const QString &folder);
bool ClearMarkedSiteStores(const QString &folder);
