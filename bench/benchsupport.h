#pragma once

// Helpers shared by the benchmarks: one command-line parser for all of them,
// and the timing helpers of those that run the window on the fake browser
// control.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

// A benchmark's command line: "--name value" for each option that takes a
// value and "--name" alone for each flag. Anything else (an unknown option, a value missing, a number that
// is not one) is a usage error: the reason and the usage line go to stderr and
// the benchmark ends with exit code 2, so a mistyped option never runs a
// benchmark with its defaults unnoticed.
class TBenchOptions
{
public:
    // usage: the command line as "usage: " shows it, e.g.
    // "vl_edit_bench [--reps R] [--sizes 1000,10000]".
    TBenchOptions(QString usage, QStringList valued, QStringList flags = {})
        : m_usage(std::move(usage)), m_valued(std::move(valued)), m_flags(std::move(flags))
    {
    }

    // Reads the arguments after the program's name (arguments[0]). On a wrong
    // one returns false and Error() says why. An option given twice keeps its
    // last value; for flags that exclude each other see Last().
    bool Parse(const QStringList &arguments)
    {
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            const QString &arg = arguments.at(i);
            if (m_valued.contains(arg)) {
                if (i + 1 >= arguments.size()) {
                    m_error = arg + QLatin1String(" needs a value");
                    return false;
                }
                m_values.insert(arg, arguments.at(++i));
                m_given.append(arg);
            } else if (m_flags.contains(arg)) {
                m_given.append(arg);
            } else {
                m_error = QLatin1String("unknown argument ") + arg;
                return false;
            }
        }
        return true;
    }

    // Parse(QCoreApplication::arguments()), ending the process on a usage
    // error.
    void ParseOrExit()
    {
        if (!Parse(QCoreApplication::arguments()))
            Fail(m_error);
    }

    // Prints the reason and the usage line and ends the process with exit
    // code 2.
    [[noreturn]] void Fail(const QString &reason) const
    {
        std::fprintf(stderr, "%s\nusage: %s\n", qPrintable(reason), qPrintable(m_usage));
        std::fflush(stderr);
        std::exit(2);
    }

    QString Error() const { return m_error; }
    bool Has(const QString &name) const { return m_given.contains(name); }

    // Of the given names, the one that came last on the command line, or an
    // empty string for none (for flags such as --expanded | --collapsed).
    QString Last(const QStringList &names) const
    {
        for (qsizetype i = m_given.size() - 1; i >= 0; --i) {
            if (names.contains(m_given.at(i)))
                return m_given.at(i);
        }
        return {};
    }

    QString Text(const QString &name, const QString &fallback = {}) const { return m_values.value(name, fallback); }

    // A whole number, at least minimum; a value that is not one is a usage
    // error.
    int Number(const QString &name, int fallback, int minimum = 0) const
    {
        if (!m_values.contains(name))
            return fallback;
        return checkedNumber(name, m_values.value(name), minimum);
    }

    // A comma-separated list of whole numbers, each at least minimum.
    QList<int> Numbers(const QString &name, const QList<int> &fallback, int minimum = 0) const
    {
        if (!m_values.contains(name))
            return fallback;
        QList<int> numbers;
        for (const QString &part : m_values.value(name).split(QLatin1Char(',')))
            numbers.append(checkedNumber(name, part, minimum));
        return numbers;
    }

    // A comma-separated list of words.
    QStringList Words(const QString &name, const QStringList &fallback) const
    {
        return m_values.contains(name) ? m_values.value(name).split(QLatin1Char(',')) : fallback;
    }

    // One of the allowed words, or "all" for all of them: the list of those
    // chosen.
    QStringList OneOrAll(const QString &name, const QStringList &allowed, const QStringList &fallback) const
    {
        if (!m_values.contains(name))
            return fallback;
        const QString value = m_values.value(name);
        if (value == QLatin1String("all"))
            return allowed;
        if (!allowed.contains(value))
            Fail(QLatin1String("%1 takes %2 or all, not %3").arg(name, allowed.join(QLatin1Char('|')), value));
        return {value};
    }

    // The tree benchmarks' --expanded | --collapsed | --both (declared as
    // flags): whether to run with every branch expanded, folded, or both,
    // the last of the three deciding.
    QList<bool> Foldings(const QList<bool> &fallback) const
    {
        const QString last = Last({QStringLiteral("--expanded"), QStringLiteral("--collapsed"), QStringLiteral("--both")});
        if (last == QLatin1String("--expanded"))
            return {true};
        if (last == QLatin1String("--collapsed"))
            return {false};
        if (last == QLatin1String("--both"))
            return {true, false};
        return fallback;
    }

private:
    int checkedNumber(const QString &name, const QString &text, int minimum) const
    {
        bool ok = false;
        const int number = text.trimmed().toInt(&ok);
        if (!ok || number < minimum)
            Fail(QLatin1String("%1 takes a whole number of at least %2, not \"%3\"").arg(name).arg(minimum).arg(text));
        return number;
    }

    QString m_usage;
    QStringList m_valued;
    QStringList m_flags;
    QHash<QString, QString> m_values;
    QStringList m_given;
    QString m_error;
};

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
