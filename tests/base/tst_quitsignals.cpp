// SIGTERM, SIGINT and SIGHUP reach the event loop as Received instead of
// ending the process, each in turn; the handlers that were there before come
// back when the object goes.

#include "base/quitsignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace {
volatile std::sig_atomic_t s_previousGot = 0;
extern "C" void previousHandler(int signal) { s_previousGot = signal; }
} // namespace

class TestQuitSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalArrivesInTheEventLoop_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void signalArrivesInTheEventLoop()
    {
        QFETCH(int, signal);
        s_previousGot = 0;
        std::signal(signal, previousHandler);
        {
            TQuitSignals quitSignals;
            QSignalSpy received(&quitSignals, &TQuitSignals::Received);
            QCOMPARE(std::raise(signal), 0);
            QCOMPARE(std::raise(signal), 0);
            // Not in the handler: in the event loop.
            QCOMPARE(received.size(), 0);
            QTRY_COMPARE(received.size(), 2);
            QCOMPARE(received.at(0).at(0).toInt(), signal);
            QCOMPARE(received.at(1).at(0).toInt(), signal);
            QCOMPARE(int(s_previousGot), 0);
        }
        QCOMPARE(std::raise(signal), 0);
        QCOMPARE(int(s_previousGot), signal);
        std::signal(signal, SIG_DFL);
    }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
