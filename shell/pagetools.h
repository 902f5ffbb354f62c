#pragma once

#include <QString>

struct TDownloadReport;

// The zoom factors the zoom commands step through, from 25 % to 500 %.
inline constexpr double ZoomSteps[] = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                       1.25, 1.5,  1.75, 2.0, 2.5,  3.0, 4.0, 5.0};

// The zoom factor steps steps away from current (positive: larger), stopping
// at the first or last step; a factor between two steps moves to the next
// one in that direction. steps 0 gives 100 %.
double NextZoomFactor(double current, int steps);
// The status bar's zoom text, "Zoom 125%", or empty at 100 %.
QString ZoomText(double factor);
// The status bar's text for a download: its progress while it runs, where the
// file went or why it failed once it ended.
QString DownloadText(const TDownloadReport &report);
// The find bar's counter: "3 of 12", "No matches", or empty before a search.
QString FindResultText(int activeMatch, int matchCount);
