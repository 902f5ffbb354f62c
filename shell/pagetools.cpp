/*
 * Finds the next zoom factor in a fixed ascending table and turns zoom, download and search state
 * into short texts, from the arguments alone and with nothing kept between calls.
 */
#include "shell/pagetools.h"

#include "web/browsercontrol.h"

#include <QtMath>

#include <iterator>

using namespace Qt::StringLiterals;

namespace {
// Factors closer than this are the same step (the engine rounds factors).
constexpr double Tolerance = 0.005;
} // namespace

double NextZoomFactor(double current, int steps)
{
    if (steps == 0)
        return 1.0;
    const int count = int(std::size(ZoomSteps));
    int index;
    // index becomes the first step clearly above current, and the steps beyond the first are then
    // added: from 1.1, one step gives 1.25 and two give 1.5.
    if (steps > 0) {
        index = 0;
        while (index < count && ZoomSteps[index] <= current + Tolerance)
            ++index;
        index += steps - 1;
    } else {
        index = count - 1;
        while (index >= 0 && ZoomSteps[index] >= current - Tolerance)
            --index;
        index += steps + 1;
    }
    // Going past either end is caught here: one step up from 5.0 leaves index at 17, one past the
    // table, and gives 5.0 again.
    return ZoomSteps[qBound(0, index, count - 1)];
}

QString ZoomText(double factor)
{
    const int percent = qRound(factor * 100.0);
    if (percent == 100)
        return {};
    return u"Zoom %1%"_s.arg(percent);
}

QString DownloadText(const TDownloadReport &report)
{
    switch (report.state) {
    case TDownloadReport::Running:
        // Without a known total there is nothing to divide by, so the bytes received are shown
        // instead.
        if (report.totalBytes > 0) {
            const qint64 percent = report.receivedBytes * 100 / report.totalBytes;
            return u"Downloading %1: %2%"_s.arg(report.fileName).arg(percent);
        }
        return u"Downloading %1: %2 bytes"_s.arg(report.fileName).arg(report.receivedBytes);
    case TDownloadReport::Finished:
        return u"Downloaded %1 to %2"_s.arg(report.fileName, report.path);
    case TDownloadReport::Failed:
        if (report.error.isEmpty())
            return u"Download of %1 failed"_s.arg(report.fileName);
        return u"Download of %1 failed: %2"_s.arg(report.fileName, report.error);
    }
    return {};
}

QString FindResultText(int activeMatch, int matchCount)
{
    if (matchCount <= 0)
        return u"No matches"_s;
    return u"%1 of %2"_s.arg(activeMatch).arg(matchCount);
}
