// Start-up time of the browser against the smallest Qt WebEngine program
// (bench/minimal_browser.cpp, one view): from the start of the process to
// its first page shown, so that the browser's own share of the time is seen
// apart from the engine's. Two moments are timed, both as requests arriving
// at a local server: "loaded", the page's onload (a request for /loaded), and
// "shown", two animation frames after it (/shown), by when a frame with the
// loaded page has been drawn.
//
//   vl_startup_bench [--runs 7] [--program PATH] [--baseline PATH]
//
// --program is the browser (default: vestaline beside the bench folder),
// --baseline the bare program (default: vl_minimal_browser beside the
// benchmark). Both get the page's address as their only argument and the
// same engine flags: the bare program gets in QTWEBENGINE_CHROMIUM_FLAGS what
// the browser sets there for itself (web/engine/engineflags.h). They inherit
// the rest of the environment (QT_QPA_PLATFORM, and
// QTWEBENGINE_DISABLE_SANDBOX=1 when running as root). The programs run one at
// a time, alternating; each is ended and every process it started has gone
// before the next one starts. One untimed warm-up run of each comes first.
// It prints every run, then for each moment the medians of both programs,
// their difference (the browser's own share) and their ratio. Set VL_BENCH_CHILD_OUTPUT=1 to
// see the programs' own output, with the benchmark's own events stamped on
// the monotonic clock on stderr.

#include "bench/benchsupport.h"
#include "web/engine/engineflags.h"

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
// After the onload: how long to wait for the frames before the run counts as
// loaded but never shown.
constexpr int ShownTimeoutMs = 10000;

const QByteArray PageBody = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Start-up</title>\n"
                            "<script>function loaded() {\n"
                            "  fetch('/loaded', {cache: 'no-store'});\n"
                            "  requestAnimationFrame(() => requestAnimationFrame(\n"
                            "      () => fetch('/shown', {cache: 'no-store'})));\n"
                            "}</script></head>\n"
                            "<body onload=\"loaded()\">\n"
                            "<h1>Start-up benchmark</h1><p>This page reports its onload to the benchmark.</p>\n"
                            "</body></html>\n";

// A minimal HTTP/1.0 server on 127.0.0.1: "/" is the page, "/loaded" and
// "/shown" the reports, anything else 404 (a favicon request, say).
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
    void shown();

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
        else if (path == "/loaded" || path == "/shown")
            body = "ok";
        else
            status = "404 Not Found";
        socket->write("HTTP/1.0 " + status + "\r\nContent-Type: text/html\r\nCache-Control: no-store\r\n"
                      "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        if (path == "/loaded")
            Q_EMIT loaded();
        else if (path == "/shown")
            Q_EMIT shown();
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

// One run: milliseconds from the process start to the page's onload and to
// its frames drawn after it; -1 for a moment that did not come in time.
struct TRun
{
    double loaded = -1;
    double shown = -1;
};

// Starts the program with the address and times the run.
TRun timedRun(TPageServer &server, const QString &program, const QUrl &address, const QByteArray &engineFlags)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QString::fromLocal8Bit(engineFlags));
    process.setProcessEnvironment(environment);
    const bool traced = qEnvironmentVariableIntValue("VL_BENCH_CHILD_OUTPUT") != 0;
    QTextStream out(stderr);
    if (!traced) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    } else {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    }

    QEventLoop loop;
    TRun run;
    QElapsedTimer clock;
    QTimer shownTimeout;
    shownTimeout.setSingleShot(true);
    QObject::connect(&shownTimeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto onLoaded = QObject::connect(&server, &TPageServer::loaded, &loop, [&] {
        if (run.loaded >= 0)
            return;
        run.loaded = double(clock.nsecsElapsed()) / 1e6;
        if (traced)
            out << QStringLiteral("[bench] %1 ms GET /loaded\n").arg(monotonicMs(), 0, 'f', 3);
        if (run.shown >= 0)
            loop.quit();
        else
            shownTimeout.start(ShownTimeoutMs);
    });
    const auto onShown = QObject::connect(&server, &TPageServer::shown, &loop, [&] {
        if (run.shown >= 0)
            return;
        run.shown = double(clock.nsecsElapsed()) / 1e6;
        if (traced)
            out << QStringLiteral("[bench] %1 ms GET /shown\n").arg(monotonicMs(), 0, 'f', 3);
        if (run.loaded >= 0)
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
    QObject::disconnect(onShown);

    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(ExitTimeoutMs)) {
            process.kill();
            process.waitForFinished(ExitTimeoutMs);
        }
    }
    waitForHelpers();
    return run;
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

QString msText(double ms)
{
    return ms < 0 ? QStringLiteral("%1").arg(QStringLiteral("-"), 8) : QStringLiteral("%1").arg(ms, 8, 'f', 1);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    TBenchOptions options(QStringLiteral("vl_startup_bench [--runs 7] [--program PATH] [--baseline PATH]"),
                          {QStringLiteral("--runs"), QStringLiteral("--program"), QStringLiteral("--baseline")});
    options.ParseOrExit();
    const QString benchDir = QCoreApplication::applicationDirPath();
    const QString programs[2] = {
        QFileInfo(options.Text(QStringLiteral("--program"), benchDir + QStringLiteral("/../vestaline"))).absoluteFilePath(),
        QFileInfo(options.Text(QStringLiteral("--baseline"), benchDir + QStringLiteral("/vl_minimal_browser")))
            .absoluteFilePath()};
    for (const QString &program : programs) {
        if (!QFileInfo(program).isExecutable())
            options.Fail(QStringLiteral("no program at ") + program);
    }
    const char *names[2] = {"vestaline", "minimal"};
    const int runs = options.Number(QStringLiteral("--runs"), 7, 1);
    // The flags the browser gives the engine, given the user's own: the
    // bare program gets the same.
    const QByteArray engineFlags = EngineFlags(qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")
                                                   ? qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")
                                                   : QByteArray());

#ifdef Q_OS_LINUX
    // The engine's helper processes outlive a terminated program briefly;
    // adopting them lets each run wait until the previous one is really gone.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif

    TPageServer server;
    const QUrl address = server.pageUrl();
    out << "page " << address.toString() << ", QT_QPA_PLATFORM=" << qEnvironmentVariable("QT_QPA_PLATFORM")
        << ", " << runs << " runs each, alternating, after one warm-up run each\n"
        << "engine flags of both: " << engineFlags << "\n"
        << "                   loaded ms    shown ms\n";
    out.flush();

    const auto line = [&](const QString &what, int p, const TRun &run) {
        out << QStringLiteral("%1 %2 %3    %4").arg(what, -8).arg(QLatin1String(names[p]), -9).arg(msText(run.loaded)).arg(msText(run.shown));
        if (run.loaded < 0)
            out << QStringLiteral("   no onload within %1 s").arg(RunTimeoutMs / 1000);
        else if (run.shown < 0)
            out << QStringLiteral("   no frame within %1 s of the onload").arg(ShownTimeoutMs / 1000);
        out << "\n";
        out.flush();
    };
    for (int p = 0; p < 2; ++p)
        line(QStringLiteral("warm-up"), p, timedRun(server, programs[p], address, engineFlags));

    QList<double> loaded[2];
    QList<double> shown[2];
    int failures = 0;
    for (int run = 1; run <= runs; ++run) {
        for (int p = 0; p < 2; ++p) {
            const TRun result = timedRun(server, programs[p], address, engineFlags);
            line(QStringLiteral("run %1").arg(run), p, result);
            if (result.loaded < 0 || result.shown < 0)
                ++failures;
            if (result.loaded >= 0)
                loaded[p].append(result.loaded);
            if (result.shown >= 0)
                shown[p].append(result.shown);
        }
    }

    // Side by side: the browser, the bare program, the browser's own share
    // (the difference) and the ratio.
    out << "\nmedians of " << runs << "     vestaline    minimal   own share   ratio\n";
    const auto summary = [&](const char *what, const QList<double> (&times)[2]) {
        const double browser = times[0].isEmpty() ? -1 : median(times[0]);
        const double bare = times[1].isEmpty() ? -1 : median(times[1]);
        out << QStringLiteral("%1 %2 ms %3 ms").arg(QLatin1String(what), -12).arg(msText(browser)).arg(msText(bare));
        if (browser >= 0 && bare > 0)
            out << QStringLiteral(" %1 ms  %2").arg(browser - bare, 8, 'f', 1).arg(browser / bare, 6, 'f', 3);
        out << "\n";
    };
    summary("loaded", loaded);
    summary("shown", shown);
    if (!shown[0].isEmpty() && !shown[1].isEmpty()) {
        const double ratio = median(shown[0]) / median(shown[1]);
        out << QStringLiteral("goal: ratio of the shown medians <= 1.05: %1\n")
                   .arg(ratio <= 1.05 ? QStringLiteral("met") : QStringLiteral("not met"));
    }
    return failures == 0 ? 0 : 1;
}

#include "startup_bench.moc"
