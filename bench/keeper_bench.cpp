// The budget of live instances in the window itself: memory and idle CPU of
// the process tree with many parked busy pages, and the time to show a page
// kept as saved history again.
//
//   vl_keeper_bench [--parked 50] [--live 6] [--idle 60] [--grace 5000]
//                   [--settle 5000] [--rounds 5]
//
// Memory: a child process opens --parked busy pages (a 10 Hz timer that
// rewrites the page, and a CSS animation) one after the other, each with
// Ctrl+Enter in a new instance of one TMainWin whose budget is --live, then
// a quiet page on screen. Once every page has loaded, their grace (--grace
// ms) is over and the keeper has done its work (and --settle ms more), it
// measures the process
// tree's PSS and its CPU time over --idle seconds (in % of one core). A
// second child does the same with --live - 1 busy pages, all of them within
// the budget; the difference, per instance beyond the budget, is what a
// parked instance kept as saved history costs.
//
// Restore: a third child opens a tall page, scrolls it to 1500 px, parks it
// beyond a budget of 1 and waits until it is saved history; then selects its
// node and measures the time until the page has loaded and is scrolled back
// (the scroll position is restored when the page paints). --rounds rounds,
// median and maximum.
//
// Pages are served on 127.0.0.1. Run it under Xvfb (QT_QPA_PLATFORM=xcb)
// and, as root, QTWEBENGINE_DISABLE_SANDBOX=1. Give the load average with
// the figures.

#include "bench/benchsupport.h"
#include "bench/proctree.h"
#include "resources/schemehandler.h"
#include "shell/instancekeeper.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "support/testhttpserver.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/engine/engineflags.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/webframe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextStream>
#include <QTimer>
#include <QWebEnginePage>

#include <unistd.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        usleep(2000);
    }
    return true;
}

QWebEnginePage *pageOf(TWebFrame *frame) { return static_cast<TRestrictedWebBrowser *>(frame->Web1())->page(); }

bool shows(TWebFrame *frame, const QUrl &url)
{
    return frame && pageOf(frame)->url() == url && !pageOf(frame)->isLoading();
}

// Ctrl+Enter with the address; waits for the page on screen.
TWebTreeNode *openInNewInstance(TMainWin &window, const QUrl &url)
{
    Probe::AddressBar(&window)->setPlainText(url.toString());
    Probe::PressEnter(&window, true);
    if (!waitFor([&] { return window.CurrentNode() && shows(window.CurrentNode()->WebFrame(), url); }, 60000))
        return nullptr;
    return window.CurrentNode();
}

// Prints "<pss kB> <cpu %> <processes> <live instances>".
int runMemory(int parked, int live, int idleSeconds, int settleMs)
{
    TestHttpServer server;
    for (int i = 0; i < parked; ++i)
        server.setPage(u"/busy%1"_s.arg(i), BusyPage);
    server.setPage(u"/quiet"_s, "<!doctype html><title>Quiet</title><p>quiet</p>");
    TInstanceKeeper::DefaultLiveBudget = live;
    auto *window = new TMainWin;
    window->resize(1024, 768);
    window->show();
    for (int i = 0; i < parked; ++i) {
        if (!openInNewInstance(*window, server.url(u"/busy%1"_s.arg(i)))) {
            qWarning("page %d did not load", i);
            return 1;
        }
    }
    if (!openInNewInstance(*window, server.url(u"/quiet"_s)))
        return 1;
    // The last pages' grace, then one instance after the other.
    RunEventsFor(TWebFrame::ParkGraceMs + parked * TInstanceKeeper::TrimIntervalMs + settleMs);
    const qint64 pid = QCoreApplication::applicationPid();
    const ProcessTreeSample before = SampleProcessTree(pid);
    RunEventsFor(idleSeconds * 1000);
    const ProcessTreeSample after = SampleProcessTree(pid);
    const double cpu = 100.0 * double(after.cpuTicks - before.cpuTicks) / sysconf(_SC_CLK_TCK) / idleSeconds;
    out << after.pssKb << ' ' << cpu << ' ' << after.processes << ' ' << window->Keeper()->Recency().size()
        << Qt::endl;
    return 0;
}

// Prints the milliseconds of each round.
int runRestore(int rounds)
{
    TestHttpServer server;
    QByteArray tall = "<!doctype html><html><head><title>Tall</title></head><body>";
    for (int i = 0; i < 400; ++i)
        tall += "<p>line " + QByteArray::number(i) + "</p>";
    server.setPage(u"/tall"_s, tall + "</body></html>");
    server.setPage(u"/quiet"_s, "<!doctype html><title>Quiet</title><p>quiet</p>");
    TInstanceKeeper::DefaultLiveBudget = 1;
    auto *window = new TMainWin;
    window->resize(1024, 768);
    window->show();
    const QUrl tallUrl = server.url(u"/tall"_s);
    TWebTreeNode *node = openInNewInstance(*window, tallUrl);
    if (!node)
        return 1;
    pageOf(node->WebFrame())->runJavaScript(u"window.scrollTo(0, 1500);"_s);
    waitFor([&] { return pageOf(node->WebFrame())->scrollPosition().y() > 1000; }, 10000);
    RunEventsFor(1000); // the renderer hands the scroll position to the history
    TWebTreeNode *other = openInNewInstance(*window, server.url(u"/quiet"_s));
    if (!other)
        return 1;
    for (int round = 0; round < rounds; ++round) {
        if (!waitFor([&] { return !node->WebFrame() && !node->SavedHistory().isEmpty(); }, 60000)) {
            qWarning("not saved");
            return 1;
        }
        RunEventsFor(500);
        QElapsedTimer timer;
        timer.start();
        // Selected in the tree as a click does: the figure includes the
        // window's selection delay (TMainWin::SelectionDelayMs).
        Probe::Tree(window)->SetCurrentNode(node);
        if (!waitFor([&] {
                TWebFrame *f = node->WebFrame();
                return shows(f, tallUrl) && pageOf(f)->scrollPosition().y() > 1000;
            }, 30000)) {
            qWarning("not restored");
            return 1;
        }
        out << timer.elapsed() << ' ';
        RunEventsFor(500);
        Probe::Tree(window)->SetCurrentNode(other);
    }
    out << Qt::endl;
    return 0;
}

QList<QByteArray> runChild(const QStringList &args)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_s, QString::fromLatin1(EngineFlags({})));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(1200000) || child.exitCode() != 0) {
        qWarning("child failed");
        return {};
    }
    return child.readAllStandardOutput().trimmed().split(' ');
}

} // namespace

int main(int argc, char **argv)
{
    Builtin::RegisterScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TWebFrame::ControlFactory = CreateEngineControl;
    // --child runs one part of the benchmark in a process of its own.
    TBenchOptions options(u"vl_keeper_bench [--parked 50] [--live 6] [--idle 60] [--grace 5000] [--settle 5000] "
                          u"[--rounds 5]"_s,
                          {u"--parked"_s, u"--live"_s, u"--idle"_s, u"--grace"_s, u"--settle"_s, u"--rounds"_s,
                           u"--child"_s});
    options.ParseOrExit();
    const int parked = options.Number(u"--parked"_s, 50, 1);
    const int live = options.Number(u"--live"_s, 6, 2);
    const int idle = options.Number(u"--idle"_s, 60, 1);
    TWebFrame::ParkGraceMs = options.Number(u"--grace"_s, TWebFrame::ParkGraceMs, 0);
    const int settleMs = options.Number(u"--settle"_s, 5000, 0);
    const int rounds = options.Number(u"--rounds"_s, 5, 1);
    const QString child = options.Text(u"--child"_s);
    if (child == u"memory")
        return runMemory(parked, live, idle, settleMs);
    if (child == u"restore")
        return runRestore(rounds);

    const QString grace = QString::number(TWebFrame::ParkGraceMs);
    const auto memory = [&](int pages) {
        return runChild({u"--parked"_s, QString::number(pages), u"--live"_s, QString::number(live), u"--idle"_s,
                         QString::number(idle), u"--grace"_s, grace, u"--settle"_s, QString::number(settleMs),
                         u"--child"_s, u"memory"_s});
    };
    const QList<QByteArray> within = memory(live - 1);
    const QList<QByteArray> beyond = memory(parked);
    if (within.size() < 4 || beyond.size() < 4)
        return 1;
    const auto report = [](const char *what, int pages, const QList<QByteArray> &f) {
        out << what << pages << " parked busy pages: " << QString::number(f.at(0).toLongLong() / 1024.0, 'f', 0)
            << " MB PSS, " << QString::number(f.at(1).toDouble(), 'f', 2) << " % of a core, " << f.at(2)
            << " processes, " << f.at(3) << " live instances" << Qt::endl;
    };
    report("within the budget, ", live - 1, within);
    report("beyond the budget, ", parked, beyond);
    const int saved = parked - (live - 1);
    out << "per parked instance beyond the budget: "
        << QString::number((beyond.at(0).toLongLong() - within.at(0).toLongLong()) / 1024.0 / saved, 'f', 2)
        << " MB PSS" << Qt::endl;

    const QList<QByteArray> times =
        runChild({u"--grace"_s, u"300"_s, u"--rounds"_s, QString::number(rounds), u"--child"_s, u"restore"_s});
    if (times.isEmpty())
        return 1;
    QList<qint64> ms;
    for (const QByteArray &r : times)
        ms.append(r.toLongLong());
    std::sort(ms.begin(), ms.end());
    out << "saved history shown again, loaded and scrolled back: median " << ms.at(ms.size() / 2) << " ms, max "
        << ms.last() << " ms (" << ms.size() << " rounds)" << Qt::endl;
    return 0;
}
