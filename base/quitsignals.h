#pragma once

#include <QObject>

class QSocketNotifier;

// Brings SIGTERM, SIGINT and SIGHUP, which ask the program to end, into the
// event loop as the signal Received, so that the program ends as a user's
// close does instead of where it stands. The handler only writes the
// signal's number into a pipe; a socket notifier reads it in the event loop.
// One at a time in a process; the previous handlers come back when it goes.
// On Windows these signals do not reach a windowed program, and this does
// nothing.
class TQuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit TQuitSignals(QObject *parent = nullptr);
    ~TQuitSignals() override;

Q_SIGNALS:
    void Received(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
