// Start-up time of the browser against the smallest Qt WebEngine program:
// from the start of the process to the moment its first page has loaded,
// seen as the page's onload request for /loaded arriving at a local server.
//
//   vl_startup_bench <vestaline-exe> <minimal-exe> [runs=7]
//
// Both programs get the page's address as their only argument and inherit
// the environment (QT_QPA_PLATFORM, and QTWEBENGINE_DISABLE_SANDBOX=1 when
// running as root). The programs run one at a time, alternating; each is
// ended and every process it started has gone before the next one starts.
// One untimed warm-up run of each comes first. Set VL_BENCH_CHILD_OUTPUT=1 to
// see the programs' own output, with the benchmark's own events stamped on
// the monotonic clock on stderr.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>

#ifdef Q_OS_LINUX
#include <QDir>
#include <QFile>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr int RunTimeoutMs = 60000;
constexpr int ExitTimeoutMs = 5000;

const QByteArray PageBody = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Start-up</title></head>\n"
                            "<body onload=\"fetch('/loaded', {cache: 'no-store'})\">\n"
                            "<h1>Start-up benchmark</h1><p>This page reports its onload to the benchmark.</p>\n"
                            "</body></html>\n";

// A minimal HTTP/1.0 server on 127.0.0.1: "/" is the page, "/loaded" the
// report, anything else 404 (a favicon request, say).
class TPageServer : public QObject
{
    Q_OBJECT
public:
    TPageServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &TPageServer::onConnection);
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen on 127.0.0.1");
    }

    QUrl pageUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }

Q_SIGNALS:
    void loaded();

private:
    void onConnection()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        }
    }

    void onReadyRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer.append(socket->readAll());
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_buffers.remove(socket);
        const QByteArray path = requestLine.size() > 1 ? requestLine.at(1) : QByteArray();
        QByteArray status = "200 OK";
        QByteArray body;
        if (path == "/")
            body = PageBody;
        else if (path == "/loaded")
            body = "ok";
        else
            status = "404 Not Found";
        socket->write("HTTP/1.0 " + status + "\r\nContent-Type: text/html\r\nCache-Control: no-store\r\n"
                      "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        if (path == "/loaded")
            Q_EMIT loaded();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

#ifdef Q_OS_LINUX
// Children of this process: the engine's helpers land here once the program
// that started them is gone, because this process is their subreaper.
QList<pid_t> ownChildren()
{
    QList<pid_t> result;
    const pid_t self = getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: comm may hold spaces, so parse after ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toInt() == self)
            result.append(pid);
    }
    return result;
}
#endif

// Waits until every helper process of the last program has ended (killing
// stragglers after a while) and reaps them.
void waitForHelpers()
{
#ifdef Q_OS_LINUX
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QList<pid_t> children = ownChildren();
        if (children.isEmpty())
            return;
        for (pid_t pid : children) {
            if (waited.elapsed() > ExitTimeoutMs)
                kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, WNOHANG);
        }
        QThread::msleep(10);
    }
#endif
}

// The monotonic clock in milliseconds (CLOCK_MONOTONIC on Linux), for lining
// up the benchmark's events with stamps in the programs' own output.
double monotonicMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count();
}

// Starts the program with the address and returns the milliseconds until the
// page reported its onload, or -1 when it did not within the time-out.
double timedRun(TPageServer &server, const QString &program, const QUrl &address)
{
    QProcess process;
    const bool traced = qEnvironmentVariableIntValue("VL_BENCH_CHILD_OUTPUT") != 0;
    QTextStream out(stderr);
    if (!traced) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    } else {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    }

    QEventLoop loop;
    bool arrived = false;
    qint64 elapsedNs = 0;
    QElapsedTimer clock;
    const auto onLoaded = QObject::connect(&server, &TPageServer::loaded, &loop, [&] {
        if (arrived)
            return;
        elapsedNs = clock.nsecsElapsed();
        arrived = true;
        if (traced)
            out << QStringLiteral("[bench] %1 ms GET /loaded\n").arg(monotonicMs(), 0, 'f', 3);
        loop.quit();
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(RunTimeoutMs, &loop, &QEventLoop::quit);

    clock.start();
    if (traced)
        out << QStringLiteral("[bench] %1 ms start %2\n").arg(monotonicMs(), 0, 'f', 3).arg(program);
    process.start(program, {address.toString()});
    if (process.state() != QProcess::NotRunning || process.waitForStarted())
        loop.exec();
    QObject::disconnect(onLoaded);

    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(ExitTimeoutMs)) {
            process.kill();
            process.waitForFinished(ExitTimeoutMs);
        }
    }
    waitForHelpers();
    return arrived ? double(elapsedNs) / 1e6 : -1.0;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    if (n == 0)
        return 0.0;
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        out << "usage: vl_startup_bench <vestaline-exe> <minimal-exe> [runs=7]\n";
        return 2;
    }
    const QString programs[2] = {QFileInfo(args.at(1)).absoluteFilePath(), QFileInfo(args.at(2)).absoluteFilePath()};
    const char *names[2] = {"vestaline", "minimal"};
    const int runs = args.size() > 3 ? std::max(1, args.at(3).toInt()) : 7;

#ifdef Q_OS_LINUX
    // The engine's helper processes outlive a terminated program briefly;
    // adopting them lets each run wait until the previous one is really gone.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif

    TPageServer server;
    const QUrl address = server.pageUrl();
    out << "page " << address.toString() << ", QT_QPA_PLATFORM=" << qEnvironmentVariable("QT_QPA_PLATFORM")
        << ", " << runs << " runs each, alternating, after one warm-up run each\n";
    out.flush();

    for (int p = 0; p < 2; ++p) {
        const double ms = timedRun(server, programs[p], address);
        out << QStringLiteral("warm-up  %1  %2 ms\n").arg(QLatin1String(names[p]), -9).arg(ms, 8, 'f', 1);
        out.flush();
    }

    QList<double> times[2];
    int failures = 0;
    for (int run = 1; run <= runs; ++run) {
        for (int p = 0; p < 2; ++p) {
            const double ms = timedRun(server, programs[p], address);
            if (ms < 0) {
                ++failures;
                out << QStringLiteral("run %1  %2  no onload within %3 s\n")
                           .arg(run, 2)
                           .arg(QLatin1String(names[p]), -9)
                           .arg(RunTimeoutMs / 1000);
            } else {
                times[p].append(ms);
                out << QStringLiteral("run %1  %2  %3 ms\n").arg(run, 2).arg(QLatin1String(names[p]), -9).arg(ms, 8, 'f', 1);
            }
            out.flush();
        }
    }

    const double medians[2] = {median(times[0]), median(times[1])};
    out << QStringLiteral("median   vestaline  %1 ms (%2 runs)\n").arg(medians[0], 8, 'f', 1).arg(times[0].size());
    out << QStringLiteral("median   minimal    %1 ms (%2 runs)\n").arg(medians[1], 8, 'f', 1).arg(times[1].size());
    if (medians[1] > 0) {
        const double ratio = medians[0] / medians[1];
        out << QStringLiteral("ratio vestaline/minimal %1 (goal <= 1.05: %2)\n")
                   .arg(ratio, 0, 'f', 3)
                   .arg(ratio <= 1.05 ? QStringLiteral("met") : QStringLiteral("not met"));
    }
    return failures == 0 ? 0 : 1;
}

#include "startup_bench.moc"
