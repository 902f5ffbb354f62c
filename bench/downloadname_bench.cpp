// Cost of making a site's suggested file name safe (SafeDownloadName) for
// names of growing length: a page can suggest one of millions of characters,
// which is cut to the longest name file systems take.
//
//   vl_downloadname_bench [--sizes 200000,2000000] [--reps R]
//
// For each size, names of that many characters in three scripts (ASCII, two
// bytes in UTF-8, characters outside the BMP written as surrogate pairs),
// with an extension. Each figure is the median of R runs (5 by default).

#include "bench/benchsupport.h"
#include "web/downloadlist.h"

#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TBenchOptions options(
            QStringLiteral("vl_downloadname_bench [--sizes 200000,2000000] [--reps R]"),
            { QStringLiteral("--sizes"), QStringLiteral("--reps") });
    options.ParseOrExit();
    const QList<int> sizes = options.Numbers(QStringLiteral("--sizes"), { 200000, 2000000 }, 1);
    const int reps = options.Number(QStringLiteral("--reps"), 5, 1);

    QTextStream out(stdout);
    out << "vl_downloadname_bench\n"
        << "characters\tscript\tms\tname bytes\n";
    const QList<std::pair<QString, QString>> scripts = {
        { QStringLiteral("ASCII"), QStringLiteral("a") },
        { QStringLiteral("two bytes"), QStringLiteral("\u00fc") },
        { QStringLiteral("surrogate pairs"), QStringLiteral("\U0001F600") },
    };
    for (const int size : sizes) {
        for (const auto &[script, unit] : scripts) {
            const QString suggested = unit.repeated(size / unit.size()) + QStringLiteral(".tar.gz");
            QList<qint64> times;
            QString name;
            for (int r = 0; r < reps; ++r)
                times.append(timed([&] { name = SafeDownloadName(suggested); }));
            if (name.toUtf8().size() > MaxNameBytes || !name.endsWith(QStringLiteral(".tar.gz")))
                qFatal("the name came out wrong: %lld bytes",
                       static_cast<long long>(name.toUtf8().size()));
            out << size << "\t" << script << "\t" << median(times) / 1000000.0 << "\t"
                << name.toUtf8().size() << "\n";
        }
    }
    return 0;
}
