// Parked busy pages: PSS and idle CPU of the whole process tree with parked
// instances that rest (frozen after their grace, as the browser does) and
// with parked instances that keep running (the grace never ends).
//
//   vl_parked_bench [--parked 20] [--idle 30] [--runs 1] [--grace 5000]
//                   [--settle 3000]
//
// Each child process stacks --parked + 1 browser instances (TWebFrame, as the
// window stacks them), loads a busy page (a 10 Hz timer that rewrites the
// page, and a CSS animation) into all but the last, and a quiet page into the
// last one, which is on screen. After every page has loaded it waits for the
// grace (--grace ms, the browser's by default) plus --settle ms, then measures the CPU time of the process tree over --idle
// seconds (in % of one core) and its PSS. Pages are served on 127.0.0.1. Run
// it under Xvfb (QT_QPA_PLATFORM=xcb) and, as root,
// QTWEBENGINE_DISABLE_SANDBOX=1. CPU figures depend on the machine's load:
// give the load average with them.

#include "bench/benchsupport.h"
#include "bench/proctree.h"
#include "resources/schemehandler.h"
#include "support/recordingdisplay.h"
#include "support/testhttpserver.h"
#include "web/engine/engineflags.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/webframe.h"

#include <QApplication>
#include <QProcess>
#include <QStackedLayout>
#include <QTextStream>
#include <QTimer>
#include <QWebEnginePage>

#include <unistd.h>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

// Prints "<pss kB> <cpu %> <processes>".
int runChild(int parked, bool rest, int idleSeconds, int settleMs)
{
    if (!rest)
        TWebFrame::ParkGraceMs = std::numeric_limits<int>::max();
    TestHttpServer server;
    server.setPage(u"/busy"_s, BusyPage);
    server.setPage(u"/quiet"_s, "<!doctype html><title>Quiet</title><p>quiet</p>");
    RecordingDisplay display;
    QWidget window;
    window.resize(1024, 768);
    auto *stack = new QStackedLayout(&window);
    window.show();
    int loaded = 0;
    for (int i = 0; i <= parked; ++i) {
        auto *frame = new TWebFrame(&window);
        frame->SetWebDisplay(&display);
        stack->addWidget(frame);
        stack->setCurrentWidget(frame);
        auto *control = static_cast<TRestrictedWebBrowser *>(frame->Web1());
        QObject::connect(control->page(), &QWebEnginePage::loadFinished, &window, [&loaded] { ++loaded; });
        frame->NavigateUntracked(server.url(i < parked ? u"/busy"_s : u"/quiet"_s).toString());
        // One page after the other, as a reader opens them.
        for (int waited = 0; loaded <= i && waited < 60000; waited += 50)
            RunEventsFor(50);
    }
    if (loaded <= parked) {
        qWarning("pages did not load: %d of %d", loaded, parked + 1);
        return 1;
    }
    RunEventsFor((rest ? TWebFrame::ParkGraceMs : 0) + settleMs);
    const qint64 pid = QCoreApplication::applicationPid();
    const ProcessTreeSample before = SampleProcessTree(pid);
    RunEventsFor(idleSeconds * 1000);
    const ProcessTreeSample after = SampleProcessTree(pid);
    const double cpu = 100.0 * double(after.cpuTicks - before.cpuTicks) / sysconf(_SC_CLK_TCK) / idleSeconds;
    out << after.pssKb << ' ' << cpu << ' ' << after.processes << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Builtin::RegisterScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TWebFrame::ControlFactory = CreateEngineControl;
    // --child runs one mode in a process of its own.
    TBenchOptions options(u"vl_parked_bench [--parked 20] [--idle 30] [--runs 1] [--grace 5000] [--settle 3000]"_s,
                          {u"--parked"_s, u"--idle"_s, u"--runs"_s, u"--grace"_s, u"--settle"_s, u"--child"_s});
    options.ParseOrExit();
    const int parked = options.Number(u"--parked"_s, 20, 1);
    const int idle = options.Number(u"--idle"_s, 30, 1);
    const int runs = options.Number(u"--runs"_s, 1, 1);
    const int settleMs = options.Number(u"--settle"_s, 3000, 0);
    TWebFrame::ParkGraceMs = options.Number(u"--grace"_s, TWebFrame::ParkGraceMs, 0);
    if (options.Has(u"--child"_s))
        return runChild(parked, options.Text(u"--child"_s) == u"rest", idle, settleMs);
    for (int run = 0; run < runs; ++run) {
        for (const QString &mode : { u"running"_s, u"rest"_s }) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_s, QString::fromLatin1(EngineFlags({})));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        { u"--parked"_s, QString::number(parked), u"--idle"_s, QString::number(idle),
                          u"--grace"_s, QString::number(TWebFrame::ParkGraceMs), u"--settle"_s,
                          QString::number(settleMs), u"--child"_s, mode });
            if (!child.waitForFinished(600000) || child.exitCode() != 0) {
                qWarning("child failed");
                return 1;
            }
            const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
            out << "run " << run + 1 << ", " << parked << " parked busy pages, "
                << (mode == u"rest" ? "frozen after the grace: " : "kept running: ")
                << QString::number(f.value(0).toLongLong() / 1024.0, 'f', 0) << " MB PSS, "
                << QString::number(f.value(1).toDouble(), 'f', 1) << " % of a core, " << f.value(2)
                << " processes" << Qt::endl;
        }
    }
    return 0;
}
