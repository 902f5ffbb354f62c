#pragma once

// Timing helpers shared by the benchmarks that run the window on the fake
// browser control.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <algorithm>

// The median of the timings, or -1 for none.
inline qint64 median(QList<qint64> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Runs the posted events (the tree's delayed layout, repaints) until none are
// left; returns the nanoseconds it took.
inline qint64 flushEvents()
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return clock.nsecsElapsed();
}

// The nanoseconds the call takes.
template<typename F>
qint64 timed(F &&call)
{
    QElapsedTimer clock;
    clock.start();
    call();
    return clock.nsecsElapsed();
}

// Keeps the offscreen platform's "propagateSizeHints" complaint out of the
// figures; every other message passes.
inline void InstallQuietMessageHandler()
{
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (message.contains(QLatin1String("propagateSizeHints")))
            return;
        if (previous)
            previous(type, context, message);
    });
}
