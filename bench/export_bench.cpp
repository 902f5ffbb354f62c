// Cost of Export list of children on a large branch: the whole command as the
// user runs it (save dialog answered at once, busy cursor, walk, lines, safe
// write), and its three steps on their own; with the peak memory the command
// adds to the process.
//
//   vl_export_bench [--nodes N] [--reps R] [--shape wide|deep|all] [--dir DIR]
//
// Shapes, N nodes below the exported node (100,000 by default), addresses of
// about 40 characters:
//   wide  N/100 children of the exported node with 99 children each
//   deep  N/100 chains of 100 nodes under the exported node
// The branch is folded, as the export walks folded branches too. The file is
// written to DIR (a temporary directory by default), layout 1 (tabs), which
// writes the most bytes. Each figure is the median of R runs (5 by default);
// "peak" is the largest growth of the resident set over the process's size
// before the command (VmHWM after resetting it through clear_refs).

#include "bench/benchsupport.h"
#include "shell/mainwin.h"
#include "support/fakebrowsercontrol.h"
#include "support/windowprobe.h"
#include "tree/exportlist.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

QTextStream out(stdout);

// A field of /proc/self/status in kB.
qint64 statusKb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field + ':')))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Sets the peak resident size back to the current one.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QString address(int i)
{
    return QStringLiteral("http://www.example.com/section/page-%1.html").arg(i);
}

void buildBranch(TWebTreeNode *context, const QString &shape, int nodes)
{
    int made = 0;
    const int groups = nodes / 100;
    for (int g = 0; g < groups; ++g) {
        TNodeModel *model = context->Model();
        TWebTreeNode *parent = model->AddNode(context, address(made++), QString(), {});
        for (int i = 1; i < 100; ++i) {
            TWebTreeNode *node = model->AddNode(parent, address(made++), QString(), {});
            if (shape == QLatin1String("deep"))
                parent = node;
        }
    }
}

void runShape(const QString &shape, int nodes, int reps, const QString &dir)
{
    auto *window = new TMainWin;
    window->show();
    QCoreApplication::processEvents();
    TWebTreeNode *context = window->Nodes()->AddNode(nullptr, QStringLiteral("x://context"), QString(), {});
    buildBranch(context, shape, nodes);
    if (!Probe::OpenContextMenu(window, context))
        qFatal("the context menu did not open for the node");
    const QString path = dir + QStringLiteral("/export.txt");

    // Answered at once, as the dialog opens.
    TMainWin::OpenDialog = [path](QDialog *dialog) {
        auto *saveDialog = qobject_cast<QFileDialog *>(dialog);
        saveDialog->selectFile(path);
        saveDialog->selectNameFilter(saveDialog->nameFilters().first());
        dialog->done(QDialog::Accepted);
    };

    QAction *exportAction = Probe::Action(window, QStringLiteral("aExportChildren"));
    QList<qint64> command, gather, build, write, peak;
    qint64 bytes = 0;
    for (int r = 0; r < reps; ++r) {
        QFile::remove(path);
        QElapsedTimer timer;
        const qint64 before = statusKb("VmRSS");
        resetPeak();
        timer.start();
        exportAction->trigger();
        command.append(timer.nsecsElapsed());
        peak.append(statusKb("VmHWM") - before);
        bytes = QFileInfo(path).size();

        timer.restart();
        const QList<TExportEntry> entries = ExportEntries(context);
        gather.append(timer.nsecsElapsed());
        timer.restart();
        const QByteArray text = ExportText(entries, TExportLayout::PrefixTabs);
        build.append(timer.nsecsElapsed());
        timer.restart();
        WriteExportFile(path, text);
        write.append(timer.nsecsElapsed());
    }
    out << shape << "\t" << nodes << "\t" << bytes << "\t" << median(command) / 1000000.0 << "\t"
        << median(gather) / 1000000.0 << "\t" << median(build) / 1000000.0 << "\t"
        << median(write) / 1000000.0 << "\t" << median(peak) / 1024.0 << "\n";
    out.flush();
    delete window;
}

} // namespace

int main(int argc, char *argv[])
{
    InstallQuietMessageHandler();
    QApplication app(argc, argv);
    TWebFrame::ControlFactory = FakeBrowserControl::factory();
    TBenchOptions options(QStringLiteral("vl_export_bench [--nodes N] [--reps R] [--shape wide|deep|all] [--dir DIR]"),
                          {QStringLiteral("--nodes"), QStringLiteral("--reps"), QStringLiteral("--shape"),
                           QStringLiteral("--dir")});
    options.ParseOrExit();
    const int nodes = options.Number(QStringLiteral("--nodes"), 100000, 100);
    const int reps = options.Number(QStringLiteral("--reps"), 5, 1);
    const QStringList allShapes{QStringLiteral("wide"), QStringLiteral("deep")};
    const QStringList shapes = options.OneOrAll(QStringLiteral("--shape"), allShapes, allShapes);
    QString dir = options.Text(QStringLiteral("--dir"));
    QTemporaryDir temporary;
    if (dir.isEmpty())
        dir = temporary.path();
    out << "vl_export_bench, QPA platform " << QGuiApplication::platformName() << ", file in "
        << dir << "\n"
        << "shape\tnodes\tbytes\tcommand ms\twalk ms\tlines ms\twrite ms\tpeak MB\n";
    for (const QString &shape : shapes)
        runShape(shape, nodes, reps, dir);
    return 0;
}
