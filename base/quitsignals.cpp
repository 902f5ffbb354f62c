/*
 * Carries Unix termination signals from a signal handler into Qt's event loop through a pipe. The
 * constructor makes the pipe, then the notifier, and installs the handlers last, so a signal finds
 * the pipe ready. The pipe and the previous handlers are static because a signal handler is given
 * no object; a second instance made while the first holds them only warns and stays inert.
 */
#include "base/quitsignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Handled[] = { SIGTERM, SIGINT, SIGHUP };

// The pipe's ends; the handler only writes into the one.
int s_pipe[2] = { -1, -1 };
// Entry i holds what Handled[i] had before; the destructor relies on this order.
struct sigaction s_previous[std::size(Handled)];

// May interrupt the program anywhere, so it calls only the async-signal-safe write and restores
// errno for the interrupted code.
extern "C" void onQuitSignal(int signal)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe holds enough of them already.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &number, 1);
    errno = savedErrno;
}

bool makePipe()
{
    if (::pipe(s_pipe) != 0)
        return false;
    // Non-blocking ends keep the handler from hanging on a full pipe and let the loop in readPipe
    // stop once the pipe is empty.
    for (int fd : s_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

} // namespace

TQuitSignals::TQuitSignals(QObject *parent) : QObject(parent)
{
    if (s_pipe[0] >= 0) {
        qWarning("Vestaline: the quit signals are taken already");
        return;
    }
    if (!makePipe()) {
        qWarning("Vestaline: no pipe for the quit signals");
        return;
    }
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TQuitSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Handled); ++i)
        ::sigaction(Handled[i], &action, &s_previous[i]);
}

TQuitSignals::~TQuitSignals()
{
    // An inert instance must not close the pipe that another one is using.
    if (!m_notifier)
        return;
    // The handlers go back before the pipe closes, or a signal could write to a closed descriptor.
    for (size_t i = 0; i < std::size(Handled); ++i)
        ::sigaction(Handled[i], &s_previous[i], nullptr);
    delete m_notifier;
    for (int &fd : s_pipe) {
        ::close(fd);
        // Lets a later instance pass the constructor's check.
        fd = -1;
    }
}

void TQuitSignals::readPipe()
{
    unsigned char numbers[16];
    ssize_t count;
    while ((count = ::read(s_pipe[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            Q_EMIT Received(numbers[i]);
    }
}
#else
TQuitSignals::TQuitSignals(QObject *parent) : QObject(parent) { }

TQuitSignals::~TQuitSignals() = default;

void TQuitSignals::readPipe() { }
#endif
