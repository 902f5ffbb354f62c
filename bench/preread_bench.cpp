// F7 on a page with many links, all selected, on the real engine: the time
// from the command to the last node in the tree, and the control's selection
// query alone. Pages are served on 127.0.0.1.
//
//   vl_preread_bench [--links 10000] [--reps 5]
//
// Each repetition loads the page afresh in a new window, selects all, and
// times: "query" (selectionLinks until its callback), then "F7" (the
// command until the current node holds every link), which includes its own
// query, then the window's part alone (DisplayPreReadList of the same links
// under the emptied node). Medians in ms. Run it with QT_QPA_PLATFORM=offscreen and, as root,
// QTWEBENGINE_DISABLE_SANDBOX=1.

#include "bench/benchsupport.h"
#include "resources/schemehandler.h"
#include "shell/mainwin.h"
#include "support/testhttpserver.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/webframe.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <algorithm>

namespace {

QTextStream out(stdout);

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

// Runs events until done() holds or the time is up.
template<typename F>
bool waitFor(F &&done, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QByteArray linkPage(int links)
{
    QByteArray page = "<html><head><title>Links</title></head><body>";
    for (int i = 0; i < links; ++i) {
        page += "<p>Item " + QByteArray::number(i) + ": <a href='/target/" + QByteArray::number(i) + "'>link " +
                QByteArray::number(i) + "</a> and text</p>\n";
    }
    page += "</body></html>";
    return page;
}

} // namespace

int main(int argc, char *argv[])
{
    Builtin::RegisterScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TBenchOptions options(QStringLiteral("vl_preread_bench [--links 10000] [--reps 5]"),
                          {QStringLiteral("--links"), QStringLiteral("--reps")});
    options.ParseOrExit();
    const int links = options.Number(QStringLiteral("--links"), 10000, 1);
    const int reps = options.Number(QStringLiteral("--reps"), 5, 1);
    TWebFrame::ControlFactory = CreateEngineControl;
    TestHttpServer server;
    server.setPage(QStringLiteral("/links"), linkPage(links));
    const QString address = server.url(QStringLiteral("/links")).toString();

    QList<double> query, command, nodes;
    for (int r = 0; r < reps; ++r) {
        auto *win = new TMainWin;
        win->resize(1000, 700);
        win->show();
        win->Keeper()->NewInstance(false);
        Probe::AddressBar(win)->setPlainText(address);
        Probe::PressEnter(win);
        if (!waitFor([&] {
                return win->CurrentNode() && win->CurrentNode()->Caption() == QLatin1String("Links");
            }))
            qFatal("the page did not load");
        TWebTreeNode *current = win->CurrentNode();
        auto *control = static_cast<TRestrictedWebBrowser *>(current->WebFrame()->Web1());
        // The title arrives while the rest of the page is still parsed.
        bool complete = false;
        while (!complete) {
            bool answered = false;
            control->page()->runJavaScript(QStringLiteral("document.readyState"), QWebEngineScript::ApplicationWorld,
                                           [&](const QVariant &state) {
                                               complete = state.toString() == QLatin1String("complete");
                                               answered = true;
                                           });
            if (!waitFor([&] { return answered; }))
                qFatal("the page did not answer");
        }
        bool selected = false;
        control->page()->runJavaScript(QStringLiteral("document.execCommand('selectAll'); 0"),
                                       QWebEngineScript::ApplicationWorld,
                                       [&selected](const QVariant &) { selected = true; });
        if (!waitFor([&] { return selected; }))
            qFatal("nothing was selected");

        QElapsedTimer clock;
        bool answered = false;
        QStringList found;
        clock.start();
        control->selectionLinks([&](const QStringList &result, const QString &) {
            answered = true;
            found = result;
        });
        if (!waitFor([&] { return answered; }))
            qFatal("the query did not answer");
        query.append(clock.nsecsElapsed() / 1e6);
        if (found.size() != links)
            qFatal("the query found %d links, not %d", int(found.size()), links);

        clock.restart();
        Probe::Action(win, QStringLiteral("aPreReadSelection"))->trigger();
        if (!waitFor([&] { return current->ChildCount() == links; }))
            qFatal("F7 did not add every link");
        command.append(clock.nsecsElapsed() / 1e6);
        // The window's part alone: the same nodes again under the emptied node.
        win->Nodes()->RemoveChildren(current);
        QCoreApplication::processEvents();
        clock.restart();
        Probe::Display(win)->DisplayPreReadList(found);
        nodes.append(clock.nsecsElapsed() / 1e6);
        if (current->ChildCount() != links)
            qFatal("the report did not add every link");
        delete win;
        waitFor([] { return false; }, 200); // let the page go
    }
    out << "vl_preread_bench, " << links << " links all selected, " << reps << " reps, QPA "
        << QGuiApplication::platformName() << "\n";
    out << "query alone: median " << median(query) << " ms (";
    for (double q : query)
        out << q << " ";
    out << ")\nF7 to last node: median " << median(command) << " ms (";
    for (double c : command)
        out << c << " ";
    out << ")\nthe window adding the nodes alone: median " << median(nodes) << " ms (";
    for (double n : nodes)
        out << n << " ";
    out << ")\n";
    return 0;
}
