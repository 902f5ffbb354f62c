// Memory cost of one renderer per site: PSS of the whole process tree (this
// program and every engine process under it) with the engine's flags as the
// browser sets them (--site-per-process) and without site isolation.
//
//   vl_isolation_bench [--runs 3] [--parked 10] [--settle 3000] [--samples 3]
//
// Scenarios, each run in a fresh child process (the engine reads its flags
// once per process), alternating between the two flag sets:
//   "one page":     one control showing a page of site 0 that holds a frame
//                   of site 1;
//   "N parked":     N + 1 controls stacked as the window stacks its browser
//                   instances, the last one on screen, the others parked;
//                   control i shows a page of site i with a frame of site
//                   i + 1.
// Site i is http://127.0.0.<i + 2>:<port>, served by this program: distinct
// loopback addresses are distinct sites, so no traffic leaves the machine.
// After the pages and frames have loaded the child waits --settle ms, samples
// PSS --samples times a second apart and prints the median. The driver prints the
// medians over the runs in MB, and the number of processes. Run it with
// QT_QPA_PLATFORM=offscreen (or under xvfb-run) and, as root,
// QTWEBENGINE_DISABLE_SANDBOX=1.

#include "bench/benchsupport.h"
#include "bench/proctree.h"
#include "resources/schemehandler.h"
#include "web/engine/engineflags.h"
#include "web/engine/restrictedwebbrowser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QProcess>
#include <QStackedLayout>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QWebEnginePage>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

QString siteHost(int site)
{
    return u"127.0.0.%1"_s.arg(site + 2);
}

// Serves "/page?site" (a page with a frame of the next site) and "/frame" on
// every site's address, one port for all.
class SiteServer : public QObject
{
public:
    explicit SiteServer(int sites)
    {
        for (int i = 0; i < sites; ++i) {
            auto server = std::make_unique<QTcpServer>();
            if (!server->listen(QHostAddress(siteHost(i)), port)) {
                qFatal("cannot listen on %s", qPrintable(siteHost(i)));
            }
            port = server->serverPort();
            connect(server.get(), &QTcpServer::newConnection, this, [this, s = server.get()] {
                while (QTcpSocket *socket = s->nextPendingConnection())
                    serve(socket);
            });
            servers.push_back(std::move(server));
        }
    }
    QString url(int site, const QString &path) const
    {
        return u"http://%1:%2%3"_s.arg(siteHost(site)).arg(port).arg(path);
    }
    int framesServed = 0;
    quint16 port = 0;
    int sites() const { return int(servers.size()); }

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            const QByteArray request = socket->readAll();
            const QByteArray path = request.split(' ').value(1);
            QByteArray body;
            if (path.startsWith("/page?")) {
                const int site = path.mid(6).toInt();
                body = "<!doctype html><title>Site " + QByteArray::number(site)
                        + "</title><p>" + QByteArray(20000, 'x') + "</p><iframe src=\""
                        + url((site + 1) % sites(), u"/frame"_s).toLatin1() + "\"></iframe>";
            } else {
                ++framesServed;
                body = "<!doctype html><p>frame</p>";
            }
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n"
                          + body);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
    std::vector<std::unique_ptr<QTcpServer>> servers;
};

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One scenario in this process: prints "<pss kB> <processes>".
int runChild(int controls, int settleMs, int samplesWanted)
{
    SiteServer server(controls + 1);
    QWidget window;
    window.resize(1024, 768);
    auto *stack = new QStackedLayout(&window);
    int loaded = 0;
    for (int i = 0; i < controls; ++i) {
        auto *control = static_cast<TRestrictedWebBrowser *>(CreateEngineControl(&window));
        stack->addWidget(control);
        stack->setCurrentWidget(control);
        QObject::connect(control->page(), &QWebEnginePage::loadFinished, &window, [&loaded] { ++loaded; });
        control->navigate(server.url(i, u"/page?%1"_s.arg(i)));
    }
    window.show();
    for (int waited = 0; (loaded < controls || server.framesServed < controls) && waited < 60000; waited += 100)
        wait(100);
    if (loaded < controls || server.framesServed < controls) {
        qWarning("pages did not load: %d of %d, frames %d", loaded, controls, server.framesServed);
        return 1;
    }
    wait(settleMs);
    QList<qint64> samples;
    int processes = 0;
    for (int i = 0; i < samplesWanted; ++i) {
        if (i > 0)
            wait(1000);
        const ProcessTreeSample sample = SampleProcessTree(QCoreApplication::applicationPid());
        samples.append(sample.pssKb);
        processes = sample.processes;
    }
    std::sort(samples.begin(), samples.end());
    out << samples.at(samples.size() / 2) << ' ' << processes << Qt::endl;
    return 0;
}

int runDriver(int runs, int parked, int settleMs, int samples)
{
    struct Scenario
    {
        QString name;
        int controls;
        bool isolated;
        QList<qint64> pss;
        QList<int> processes;
    };
    std::vector<Scenario> scenarios;
    for (bool isolated : { false, true }) {
        scenarios.push_back({ u"one page"_s, 1, isolated, {}, {} });
        scenarios.push_back({ u"%1 parked"_s.arg(parked), parked + 1, isolated, {}, {} });
    }
    for (int run = 0; run < runs; ++run) {
        for (Scenario &s : scenarios) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The browser's flags, or the engine's default process model.
            env.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_s,
                       QString::fromLatin1(s.isolated ? EngineFlags({}) : QByteArray("--log-level=3")));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        { u"--child"_s, QString::number(s.controls), u"--settle"_s, QString::number(settleMs),
                          u"--samples"_s, QString::number(samples) });
            if (!child.waitForFinished(180000) || child.exitCode() != 0) {
                qWarning("child failed");
                return 1;
            }
            const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
            s.pss.append(fields.value(0).toLongLong());
            s.processes.append(fields.value(1).toInt());
            out << "run " << run + 1 << ' ' << s.name << (s.isolated ? " isolated " : " shared ")
                << s.pss.last() / 1024.0 << " MB, " << s.processes.last() << " processes" << Qt::endl;
        }
    }
    out << "\nmedians (MB PSS of the process tree, processes):" << Qt::endl;
    for (const Scenario &s : scenarios) {
        QList<qint64> pss = s.pss;
        std::sort(pss.begin(), pss.end());
        out << s.name << (s.isolated ? " with --site-per-process: " : " without: ")
            << QString::number(pss.at(pss.size() / 2) / 1024.0, 'f', 0) << " MB, "
            << s.processes.last() << " processes" << Qt::endl;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The engine's profile serves the program's own scheme, as the browser's does.
    Builtin::RegisterScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // --child runs one scenario in a process of its own.
    TBenchOptions options(u"vl_isolation_bench [--runs 3] [--parked 10] [--settle 3000] [--samples 3]"_s,
                          {u"--runs"_s, u"--parked"_s, u"--settle"_s, u"--samples"_s, u"--child"_s});
    options.ParseOrExit();
    const int settleMs = options.Number(u"--settle"_s, 3000, 0);
    const int samples = options.Number(u"--samples"_s, 3, 1);
    if (options.Has(u"--child"_s))
        return runChild(options.Number(u"--child"_s, 0, 1), settleMs, samples);
    const int runs = options.Number(u"--runs"_s, 3, 1);
    const int parked = options.Number(u"--parked"_s, 10, 0);
    return runDriver(runs, parked, settleMs, samples);
}
