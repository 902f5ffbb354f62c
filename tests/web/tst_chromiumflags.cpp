/*
 * Checks how EngineFlags turns the user's flag text into the flags for the engine. Qt Test calls
 * flags_data() first, then runs flags() once per row, comparing the whole returned text. Blank
 * input yields the default log level plus site isolation; other text keeps its place in front, and
 * --site-per-process is added unless the user already chose a process model.
 */
#include "web/engine/engineflags.h"

#include <QTest>

class TestChromiumFlags : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void flags_data();
    void flags();
};

void TestChromiumFlags::flags_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("unset") << QByteArray() << QByteArray("--log-level=3 --site-per-process");
    QTest::newRow("only blanks") << QByteArray("  ") << QByteArray("--log-level=3 --site-per-process");
    // The user's own flags are kept as they are, logging included.
    QTest::newRow("other flags") << QByteArray("--log-level=0 --enable-logging")
                                 << QByteArray("--log-level=0 --enable-logging --site-per-process");
    // Limiting the renderers does not count as choosing a process model, so isolation is still
    // added. The default log level stays out, as the input is not blank.
    QTest::newRow("renderer limit alone")
            << QByteArray("--renderer-process-limit=4")
            << QByteArray("--renderer-process-limit=4 --site-per-process");
    // Flags must match as whole words: a prefix match would take this for --site-per-process and
    // leave isolation out.
    QTest::newRow("look-alike flag") << QByteArray("--site-per-process-extra")
                                     << QByteArray("--site-per-process-extra --site-per-process");
    QTest::newRow("flag value, not a flag") << QByteArray("--js-flags=--process-per-site")
                                            << QByteArray("--js-flags=--process-per-site --site-per-process");
    // A process model of the user's choice wins.
    QTest::newRow("site per process") << QByteArray("--site-per-process") << QByteArray("--site-per-process");
    // The double blank must survive, so the text cannot be split and joined again.
    QTest::newRow("process per site") << QByteArray("--log-level=0  --process-per-site")
                                      << QByteArray("--log-level=0  --process-per-site");
    QTest::newRow("process per tab") << QByteArray("--process-per-tab") << QByteArray("--process-per-tab");
    // A single dash counts like two when looking for a process model.
    QTest::newRow("single process, one dash") << QByteArray("-single-process")
                                              << QByteArray("-single-process");
    QTest::newRow("isolation off") << QByteArray("--disable-site-isolation-trials")
                                   << QByteArray("--disable-site-isolation-trials");
}

void TestChromiumFlags::flags()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, expected);
    QCOMPARE(EngineFlags(user), expected);
}

QTEST_MAIN(TestChromiumFlags)
#include "tst_chromiumflags.moc"
