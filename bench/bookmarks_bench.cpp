// Cost of reading and writing a bookmarks file with many links: the reader
// (encoding, tokens, entries) on a file as a browser exports it, and the
// writer on the entries read.
//
//   vl_bookmarks_bench [--links N] [--reps R] [--icons]
//
// N links (100,000 by default) in folders of 100 under a toolbar folder, each
// with an address of about 50 characters, a title, ADD_DATE and
// LAST_MODIFIED, and a separator and a description every tenth link; with
// --icons each link also carries a 1 KB ICON data address, as exports with
// site icons do. Each figure is the median of R runs (5 by default).

#include "bench/benchsupport.h"
#include "tree/bookmarksfile.h"

#include <QTextStream>

namespace {

QTextStream out(stdout);

QByteArray sampleFile(int links, bool icons)
{
    const QByteArray icon = " ICON=\"data:image/png;base64," + QByteArray(1000, 'A') + "\"";
    QByteArray file = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                      "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"
                      "    <DT><H3 ADD_DATE=\"1700000000\" PERSONAL_TOOLBAR_FOLDER=\"true\">Toolbar</H3>\n"
                      "    <DL><p>\n";
    for (int i = 0; i < links; ++i) {
        if (i % 100 == 0) {
            if (i > 0)
                file += "        </DL><p>\n";
            file += "        <DT><H3 ADD_DATE=\"1700000000\">Folder " + QByteArray::number(i / 100)
                    + " &amp; more</H3>\n        <DL><p>\n";
        }
        file += "            <DT><A HREF=\"https://www.example.com/section/page-" + QByteArray::number(i)
                + ".html?a=1&amp;b=2\" ADD_DATE=\"1700000001\" LAST_MODIFIED=\"1700000002\""
                + (icons ? icon : QByteArray()) + ">Page " + QByteArray::number(i) + " \xe2\x80\x94 Example</A>\n";
        if (i % 10 == 9)
            file += "            <DD>A description\n            <HR>\n";
    }
    if (links > 0)
        file += "        </DL><p>\n";
    file += "    </DL><p>\n</DL><p>\n";
    return file;
}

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

    const QByteArray file = sampleFile(links, icons);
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
