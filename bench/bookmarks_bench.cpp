// Cost of reading and writing a bookmarks file with many links: the reader
// (encoding, tokens, entries) on a file as a browser exports it, and the
// writer on the entries read.
//
//   vl_bookmarks_bench [--links N] [--reps R] [--icons]
//
// N links (100,000 by default) as bench/bookmarkssample.h makes them; with
// --icons each link also carries a 1 KB ICON data address, as exports with
// site icons do. Each figure is the median of R runs (5 by default).

#include "bench/benchsupport.h"
#include "bench/bookmarkssample.h"
#include "tree/bookmarksfile.h"

#include <QTextStream>

namespace {

QTextStream out(stdout);

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TBenchOptions options(QStringLiteral("vl_bookmarks_bench [--links N] [--reps R] [--icons]"),
                          { QStringLiteral("--links"), QStringLiteral("--reps") }, { QStringLiteral("--icons") });
    options.ParseOrExit();
    const int links = options.Number(QStringLiteral("--links"), 100000, 1);
    const int reps = options.Number(QStringLiteral("--reps"), 5, 1);
    const bool icons = options.Has(QStringLiteral("--icons"));

    const QByteArray file = SampleBookmarksFile(links, icons);
    QList<qint64> read, write;
    qsizetype entries = 0;
    qsizetype written = 0;
    for (int r = 0; r < reps; ++r) {
        TBookmarksResult result;
        read.append(timed([&] { result = ReadBookmarksFile(file); }));
        if (!result.error.isEmpty() || result.links != links)
            qFatal("the file read wrong: %s, %lld links", qPrintable(result.error),
                   static_cast<long long>(result.links));
        entries = result.entries.size();
        QByteArray again;
        write.append(timed([&] { again = WriteBookmarksFile(result.entries); }));
        written = again.size();
    }
    out << "vl_bookmarks_bench" << (icons ? ", with icons" : "") << "\n"
        << "links\tentries\tfile MB\tread ms\twritten MB\twrite ms\n"
        << links << "\t" << entries << "\t" << file.size() / 1048576.0 << "\t" << median(read) / 1000000.0 << "\t"
        << written / 1048576.0 << "\t" << median(write) / 1000000.0 << "\n";
    return 0;
}
