/*
 * Grades how a browser instance is kept; first match wins.
 */
#include "web/instancekeep.h"

#include <algorithm>

TInstanceKeep DecideKeep(const TInstanceFacts &facts, int liveBudget)
{
    if (facts.visible || facts.activity.busy() || !facts.graceOver)
        return TInstanceKeep::Live;
    // With a budget of 3, parked ranks 1 and 2 freeze.
    if (facts.recencyRank < std::max(liveBudget, 1) || facts.activity.formInput)
        return TInstanceKeep::Frozen;
    return TInstanceKeep::SavedHistory;
}
