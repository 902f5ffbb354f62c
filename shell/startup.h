#pragma once

#include <QStringList>

class TMainWin;

// Makes the first window for the command line, not yet shown. Unless the
// start is private ("/private") or a "/full" window (which holds no tree of
// its own), the window comes with the kept tree: the store in the user's data
// folder is locked to this process, read back into the window and kept in
// step with it, and the engine keeps the sites' data (cookies, storage, cache)
// in the same folder (SetSiteDataFolder); other starts keep none of it;
// address arguments become unread root nodes after the
// restored ones. When another process holds the store, the addresses are
// handed to its window and none is made here: returns nullptr, and the
// process should end with 0. Problems with the store reach the user in a
// message box once the window shows, or in its status bar.
TMainWin *OpenFirstWindow(const QStringList &arguments);
