// The benchmarks' one command-line parser: "--name value" and "--flag",
// anything else refused with a reason (the benchmark then ends with exit
// code 2; the bench-smoke tests run that end to end).

#include "bench/benchsupport.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Each row is parsed by a new parser from sample(), then the result, the error text and the values
// read back are compared with the row's columns.
class TestBenchOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
};

namespace {

// The first list names the options that take the next argument as their value, the second the
// flags that stand alone. The usage text comes first.
TBenchOptions sample()
{
    return TBenchOptions(u"vl_x_bench [--reps R] [--shape S] [--expanded|--collapsed] [--probe]"_s,
                         {u"--reps"_s, u"--shape"_s}, {u"--expanded"_s, u"--collapsed"_s, u"--probe"_s});
}

} // namespace

void TestBenchOptions::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");       // empty: accepted
    QTest::addColumn<QString>("reps");        // the value of --reps, "-" when not given
    QTest::addColumn<QString>("folding");     // the last of --expanded / --collapsed
    QTest::addColumn<bool>("probe");

    QTest::newRow("nothing") << QStringList{} << QString() << u"-"_s << QString() << false;
    QTest::newRow("value and flag") << QStringList{u"--reps"_s, u"3"_s, u"--probe"_s} << QString() << u"3"_s
                                    << QString() << true;
    // A value that looks like an option is still the value.
    QTest::newRow("value after its name") << QStringList{u"--shape"_s, u"--probe"_s} << QString() << u"-"_s
                                          << QString() << false;
    // Repeating an option is no error: 5 replaces 3.
    QTest::newRow("last value wins") << QStringList{u"--reps"_s, u"3"_s, u"--reps"_s, u"5"_s} << QString()
                                     << u"5"_s << QString() << false;
    // The order on the command line decides, and the unrelated --probe between the two does not
    // disturb it.
    QTest::newRow("last flag of a choice")
        << QStringList{u"--expanded"_s, u"--probe"_s, u"--collapsed"_s} << QString() << u"-"_s
        << u"--collapsed"_s << true;
    // A shortened name is not taken for --reps. The error names --rep, not the 4 after it.
    QTest::newRow("unknown option") << QStringList{u"--reps"_s, u"3"_s, u"--rep"_s, u"4"_s}
                                    << u"unknown argument --rep"_s << u"3"_s << QString() << false;
    QTest::newRow("plain argument") << QStringList{u"7"_s} << u"unknown argument 7"_s << u"-"_s << QString()
                                    << false;
    // --reps is the last argument, so nothing is left to be its value.
    QTest::newRow("value missing") << QStringList{u"--probe"_s, u"--reps"_s} << u"--reps needs a value"_s
                                   << u"-"_s << QString() << true;
    // --probe takes no value, so the 1 is looked at as an argument of its own and refused.
    QTest::newRow("flag given a value") << QStringList{u"--probe"_s, u"1"_s} << u"unknown argument 1"_s << u"-"_s
                                        << QString() << true;
}

void TestBenchOptions::parse()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(QString, reps);
    QFETCH(QString, folding);
    QFETCH(bool, probe);

    TBenchOptions options = sample();
    // The program's name goes first, as in a real argument list; it is not refused, though a plain
    // argument such as 7 is.
    QCOMPARE(options.Parse(QStringList{u"vl_x_bench"_s} + args), error.isEmpty());
    QCOMPARE(options.Error(), error);
    // After a refusal the values are not compared, so the last three columns of such rows have no
    // effect.
    if (!error.isEmpty())
        return;
    // The "-" is the fallback returned when --reps was not given, which the column uses as its
    // mark for that.
    QCOMPARE(options.Text(u"--reps"_s, u"-"_s), reps);
    QCOMPARE(options.Last({u"--expanded"_s, u"--collapsed"_s}), folding);
    QCOMPARE(options.Has(u"--probe"_s), probe);
    // The fallback 0 differs from the 3 and 5 in the rows, so getting it back instead of the given
    // value would fail. Without --reps the fallback, 15, has to come back.
    if (reps != u"-")
        QCOMPARE(options.Number(u"--reps"_s, 0, 1), reps.toInt());
    else
        QCOMPARE(options.Number(u"--reps"_s, 15, 1), 15);
}

QTEST_GUILESS_MAIN(TestBenchOptions)
#include "tst_benchoptions.moc"
