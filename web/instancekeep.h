#pragma once

#include "web/browsercontrol.h"

// How a browser instance is kept while it waits on its node.
enum class TInstanceKeep {
    Live,         // running as on screen
    Frozen,       // view and page kept exactly, nothing running
    SavedHistory, // only its history kept; view and page deleted
};

// What decides how an instance is kept.
struct TInstanceFacts
{
    bool visible = false;
    TPageActivity activity;
    // The grace after the instance was parked is over: a page the user has
    // just left may finish what it was doing first.
    bool graceOver = false;
    // 0 for the instance on screen; a parked one counts the instances shown
    // more recently than it, plus one.
    int recencyRank = 0;
};

// The keeping for an instance, given how many instances may keep their
// view and page (the one on screen included; below 1 counts as 1). An
// instance on screen, busy (loading, audible, capturing) or just parked
// stays live; a parked idle one is frozen, and beyond the budget it keeps
// only its history, unless it holds typed form input, which the history
// may not keep in full.
TInstanceKeep DecideKeep(const TInstanceFacts &facts, int liveBudget);
