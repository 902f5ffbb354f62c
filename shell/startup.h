#pragma once

#include <QStringList>

#include <memory>

class TInstanceGuard;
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
// process should end with *exitCode, 0. When that process does not answer,
// a message box says so, no window is made either and *exitCode is 1.
// Problems with the store reach the user in a message box once the window
// shows, or in its status bar.
//
// The steps, in order: the lock is claimed (store/instanceguard.h), and its
// socket listens at once, so that later starts wait for this one rather than
// find no one; the sites' data folder is set, before any page exists; the
// store is opened and read (store/sessionstore.h); the window is built from
// the records (records it refuses leave the store unwritten, since new nodes
// would take stored ids), and KeepSession hands the store to its writer; the
// guard starts answering later starts, now that the window takes their
// addresses; last, the command line is applied, its first address (else the
// stored current node) to open when the window shows, the start page only
// with an empty tree.
//
// The lock goes to guard (emptied first; it stays empty when the start keeps
// no tree), for the caller to hold until the process no longer uses the tree
// or the sites' data: satellite windows outlive the first window, and the
// engine keeps the sites' stores open until the application object is gone.
// Its later starts' addresses go to the window of the tree while it is open;
// once it has been closed, to a new window with the kept tree, in which the
// first of them opens (none: the page the user was on).
TMainWin *OpenFirstWindow(const QStringList &arguments, std::unique_ptr<TInstanceGuard> &guard,
                          int *exitCode = nullptr);

// Closes every window as its user's close does, so that each writes its
// tree, its own state and every live page's history (scroll, form values).
// Dialogs are closed first: a modal one would keep its window alive.
void CloseAllWindows();

// Makes every request to end the program that is not a close close the
// windows as above: SIGTERM, SIGINT and SIGHUP (Unix), a session manager's
// request to save (logout), and the end of the event loop, which then frees
// the windows at once. Call once, when there is a window: the signals are
// read by the event loop, and a process that runs none would no longer end
// on them.
void SaveOnQuitRequests();
