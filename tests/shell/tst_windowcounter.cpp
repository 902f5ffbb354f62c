// The process-wide main-window counter: the program runs while any main
// window exists, first or satellite, and ends with the last one.

#include "support/fakebrowsercontrol.h"

#include "base/vldata.h"
#include "shell/mainwin.h"
#include "web/webframe.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>

class TestWindowCounter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void countsMainWindowsOnly();
    // Last: once the counter has ended the event loops, QEventLoop::exec()
    // returns at once for the rest of the process.
    void lastWindowEndsTheProgram();

private:
    // Closes the window from the event loop and runs the loop until the
    // window's deferred deletion is over. Returns the loop's exit code:
    // 0 when the counter ended it, 42 when it was still running afterwards.
    int closeAndRun(TMainWin *window);

    // The first main window lives from the first test into the last.
    QPointer<TMainWin> m_first;
};

void TestWindowCounter::initTestCase()
{
    TWebFrame::ControlFactory = FakeBrowserControl::factory();
    // As in main(): only the counter ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QCOMPARE(WindowCount(), 0);
}

int TestWindowCounter::closeAndRun(TMainWin *window)
{
    QEventLoop loop;
    // Queued after the counter's own exit request, if it makes one; a loop
    // already told to exit keeps that exit code.
    connect(window, &QObject::destroyed, &loop, [&loop] {
        QTimer::singleShot(0, &loop, [&loop] {
            if (loop.isRunning())
                loop.exit(42);
        });
    });
    QTimer::singleShot(0, window, &QWidget::close);
    return loop.exec();
}

void TestWindowCounter::countsMainWindowsOnly()
{
    QEventLoop loop;
    auto runLoop = [&loop] {
        QTimer::singleShot(0, &loop, [&loop] { loop.exit(42); });
        return loop.exec();
    };

    // Never below 0, and no exit request from an empty count.
    DecWindowCount();
    QCOMPARE(WindowCount(), 0);
    QCOMPARE(runLoop(), 42);

    m_first = new TMainWin;
    QCOMPARE(WindowCount(), 1);
    auto *other = new TMainWin;
    QCOMPARE(WindowCount(), 2);
    delete other;
    QCOMPARE(WindowCount(), 1);
    QCOMPARE(runLoop(), 42);
}

void TestWindowCounter::lastWindowEndsTheProgram()
{
    QPointer<TMainWin> satellite = new TMainWin;
    m_first->show();
    satellite->show();
    QVERIFY(QTest::qWaitForWindowExposed(satellite));
    QCOMPARE(WindowCount(), 2);

    // Closing the first window while a satellite is open leaves the program running.
    QCOMPARE(closeAndRun(m_first), 42);
    QVERIFY(m_first.isNull());
    QCOMPARE(WindowCount(), 1);

    // Closing the last one ends the event loop with exit code 0.
    QCOMPARE(closeAndRun(satellite), 0);
    QVERIFY(satellite.isNull());
    QCOMPARE(WindowCount(), 0);

    DecWindowCount();
    QCOMPARE(WindowCount(), 0);
}

QTEST_MAIN(TestWindowCounter)
#include "tst_windowcounter.moc"
