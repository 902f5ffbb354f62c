/*
 * Keeps the reports in one list in the order they came, so a test can check their sequence as well
 * as their texts. DisplayTitle with "x" appends "Title:x"; an empty text still leaves its prefix,
 * and repeated reports are all kept.
 */
#pragma once

#include "web/webdisplay.h"

#include <QStringList>

// A display that records every report as "Operation:text".
class RecordingDisplay : public IWebDisplay
{
public:
    QStringList calls;

    void DisplayTitle(const QString &text) override { calls << QStringLiteral("Title:") + text; }
    void DisplayStatusText(const QString &text) override { calls << QStringLiteral("Status:") + text; }
    void DisplayProgress(const QString &text) override { calls << QStringLiteral("Progress:") + text; }
    void DisplayInfo(const QString &text) override { calls << QStringLiteral("Info:") + text; }
    void DisplayLocation(const QString &text) override { calls << QStringLiteral("Location:") + text; }
    void DisplayNavigate(const QString &text) override { calls << QStringLiteral("Navigate:") + text; }
    void DisplayPreRead(const QString &text) override { calls << QStringLiteral("PreRead:") + text; }
};
