#pragma once

// Memory and CPU of a process and all its descendants (the engine's helper
// processes), read from /proc.

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QList>
#include <QTimer>

struct ProcessTreeSample
{
    qint64 pssKb = 0;
    qint64 cpuTicks = 0; // user + system time, in clock ticks
    int processes = 0;
};

inline ProcessTreeSample SampleProcessTree(qint64 root)
{
    QHash<qint64, QList<qint64>> children;
    QHash<qint64, qint64> ticks;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &name : names) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name may hold blanks; the fields after it do not.
        // After it: state (0), ppid (1), ..., utime (11), stime (12).
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12) {
            children[fields.at(1).toLongLong()].append(pid);
            ticks[pid] = fields.at(11).toLongLong() + fields.at(12).toLongLong();
        }
    }
    ProcessTreeSample sample;
    QList<qint64> todo{ root };
    while (!todo.isEmpty()) {
        const qint64 pid = todo.takeLast();
        todo += children.value(pid);
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        ++sample.processes;
        sample.cpuTicks += ticks.value(pid);
        for (const QByteArray &l : rollup.readAll().split('\n')) {
            if (l.startsWith("Pss:"))
                sample.pssKb += l.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return sample;
}

// A page that keeps its renderer busy while nobody looks at it: a 10 Hz timer
// and a CSS animation.
inline constexpr char BusyPage[] =
        "<!doctype html><html><head><title>Busy</title><style>"
        "@keyframes spin { from { transform: rotate(0deg); } to { transform: rotate(360deg); } }"
        "#spin { width: 80px; height: 80px; background: #48c; animation: spin 1s linear infinite; }"
        "</style></head><body><div id=\"spin\"></div><p id=\"n\">0</p><script>"
        "var n = 0; setInterval(function () { document.getElementById('n').textContent = ++n; }, 100);"
        "</script></body></html>";

// Runs the event loop for ms milliseconds: the time a sample waits out.
inline void RunEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
