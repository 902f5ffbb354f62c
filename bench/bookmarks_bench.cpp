// Cost of reading and writing a bookmarks file with many links: the reader
// (encoding, tokens, entries) on a file as a browser exports it, and the
// writer on the entries read; and the reader on hostile files made to cost
// it the most for their size.
//
//   vl_bookmarks_bench [--links N] [--reps R] [--icons] [--hostile KB]
//                      [--shapes attributes,links,...|all]
//
// N links (100,000 by default) as bench/bookmarkssample.h makes them; with
// --icons each link also carries a 1 KB ICON data address, as exports with
// site icons do. Each figure is the median of R runs (5 by default).
//
// Each hostile file is KB kilobytes (10,240 by default; 0 leaves them out),
// read R times; "peak MB" is the largest growth of the resident set over the
// process's size before the read (the input excluded; memory freed before
// returned to the system), "entries" what the reader gave (none when it
// refused the file). The shapes:
//   attributes  one link whose tag holds every attribute, each named anew
//   links       a run of the smallest links, "<A HREF=h:1>", in one list
//   folders     folders nested in one another, each the smallest there is
//   lists       lists opened without a heading, "<DL>", never closed
//   closing     end tags, "</DL></A></H3>", after one link
//   tags        a link whose title is a run of tiny tags, "<b>x</b>"
//   entities    a link whose title is a run of character references
//   brackets    a link whose title is a run of '<' that start no tag
//   unclosed    one link whose tag is never closed, its last value unquoted
//   comment     a comment that never ends, after one link

#include "bench/benchsupport.h"
#include "bench/bookmarkssample.h"
#include "tree/bookmarksfile.h"

#include <QFile>
#include <QTextStream>

#include <functional>

#include <malloc.h>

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

const QByteArray doctype = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";

// head, then unit repeated until the file has size bytes, then tail.
QByteArray repeated(const QByteArray &head, const std::function<QByteArray(qsizetype)> &unit, qsizetype size,
                    const QByteArray &tail = {})
{
    QByteArray file = head;
    file.reserve(size + 64);
    for (qsizetype i = 0; file.size() + tail.size() < size; ++i)
        file += unit(i);
    return file + tail;
}

QByteArray hostileFile(const QString &shape, qsizetype size)
{
    const auto same = [](const char *unit) { return [unit](qsizetype) -> QByteArray { return QByteArray(unit); }; };
    const QByteArray link = doctype + "<DT><A HREF=\"http://h/1\">";
    if (shape == QLatin1String("attributes"))
        return repeated(doctype + "<DT><A HREF=\"http://h/1\"",
                        [](qsizetype i) -> QByteArray { return " a" + QByteArray::number(i, 36) + "=1"; }, size, ">x</A>");
    if (shape == QLatin1String("links"))
        return repeated(doctype, same("<A HREF=h:1>"), size);
    if (shape == QLatin1String("folders"))
        return repeated(doctype, same("<H3>f</H3><DL>"), size);
    if (shape == QLatin1String("lists"))
        return repeated(link + "x</A>", same("<DL>"), size);
    if (shape == QLatin1String("closing"))
        return repeated(link + "x</A>", same("</DL></A></H3>"), size);
    if (shape == QLatin1String("tags"))
        return repeated(link, same("<b>x</b>"), size);
    if (shape == QLatin1String("entities"))
        return repeated(link, same("&amp;&#x41;&#66;&bogus;&"), size);
    if (shape == QLatin1String("brackets"))
        return repeated(link, same("< "), size);
    if (shape == QLatin1String("unclosed"))
        return repeated(doctype + "<DT><A HREF=", same("x"), size);
    if (shape == QLatin1String("comment"))
        return repeated(link + "x</A><!--", same("<DL><A HREF=h:1>-- >"), size);
    return {};
}

const QStringList hostileShapes{ QStringLiteral("attributes"), QStringLiteral("links"),  QStringLiteral("folders"),
                                 QStringLiteral("lists"),      QStringLiteral("closing"), QStringLiteral("tags"),
                                 QStringLiteral("entities"),   QStringLiteral("brackets"), QStringLiteral("unclosed"),
                                 QStringLiteral("comment") };

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TBenchOptions options(QStringLiteral("vl_bookmarks_bench [--links N] [--reps R] [--icons] [--hostile KB] "
                                         "[--shapes attributes,links,...|all]"),
                          { QStringLiteral("--links"), QStringLiteral("--reps"), QStringLiteral("--hostile"),
                            QStringLiteral("--shapes") },
                          { QStringLiteral("--icons") });
    options.ParseOrExit();
    const int links = options.Number(QStringLiteral("--links"), 100000, 1);
    const int reps = options.Number(QStringLiteral("--reps"), 5, 1);
    const bool icons = options.Has(QStringLiteral("--icons"));
    const int hostileKb = options.Number(QStringLiteral("--hostile"), 10240, 0);
    QStringList shapes = options.Words(QStringLiteral("--shapes"), hostileShapes);
    if (shapes == QStringList{ QStringLiteral("all") })
        shapes = hostileShapes;
    for (const QString &shape : shapes) {
        if (!hostileShapes.contains(shape))
            options.Fail(QStringLiteral("--shapes takes %1 or all, not %2").arg(hostileShapes.join(u','), shape));
    }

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
    if (hostileKb == 0)
        return 0;

    out << "\nhostile files\nshape\tfile MB\tentries\tread ms\tpeak MB\n";
    out.flush();
    for (const QString &shape : shapes) {
        const QByteArray hostile = hostileFile(shape, qsizetype(hostileKb) * 1024);
        QList<qint64> times, peaks;
        qsizetype got = 0;
        for (int r = 0; r < reps; ++r) {
            // What earlier reads freed goes back to the system first, or
            // this read would reuse it unseen.
            malloc_trim(0);
            const qint64 before = statusKb("VmRSS");
            resetPeak();
            times.append(timed([&] { got = ReadBookmarksFile(hostile).entries.size(); }));
            peaks.append(statusKb("VmHWM") - before);
        }
        out << shape << "\t" << hostile.size() / 1048576.0 << "\t" << got << "\t" << median(times) / 1000000.0
            << "\t" << median(peaks) / 1024.0 << "\n";
        out.flush();
    }
    return 0;
}
