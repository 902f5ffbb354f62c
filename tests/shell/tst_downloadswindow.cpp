// The download list and the downloads window on a list filled by hand: the
// rows and their buttons for each state, what Open and Show in folder open,
// Retry and Cancel through the engine's hooks; the window opened from a
// browser window by its key and by the status bar's download text, and read
// by a screen reader as a window.

#include "shell/downloadswindow.h"
#include "shell/mainwin.h"
#include "support/windowfixture.h"
#include "support/windowprobe.h"
#include "web/downloadlist.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Drives a TDownloadsWindow over a TDownloadList that the test fills itself. init() makes a fresh
// list whose two hooks only note the ids they get, and puts recorders into the window's static
// OpenUrl and ShowInFileManager, so a button press ends in a member list that the test compares.
// Tests that build the window themselves keep it on the stack, so it is gone before cleanup()
// resets the list; the one opened through a browser window is deleted by cleanup() first of all.
// The metatype declarations serve the data columns that carry whole entries and states.
Q_DECLARE_METATYPE(TDownloadEntry)
Q_DECLARE_METATYPE(TDownloadEntry::State)

namespace {
// The file name is what follows the last slash, so "/d/a.bin" gives "a.bin", which also ends the
// URL. The id is left alone: tests take it from what Add() returns. A total of -1 means that the
// size is not known.
TDownloadEntry entry(const QString &path, TDownloadEntry::State state, qint64 received, qint64 total,
                     const QString &error = {})
{
    TDownloadEntry e;
    e.fileName = path.section(u'/', -1);
    e.url = QUrl(u"http://127.0.0.1/"_s + e.fileName);
    e.path = path;
    e.state = state;
    e.receivedBytes = received;
    e.totalBytes = total;
    e.error = error;
    return e;
}

// Looked up below one row, since each row has buttons and labels of the same names.
QPushButton *button(QWidget *row, const QString &name) { return Probe::Child<QPushButton>(row, name); }
QString text(QWidget *row, const QString &name) { return Probe::Child<QLabel>(row, name)->text(); }

// The rows in the order the window shows them.
QList<QWidget *> rows(TDownloadsWindow *window)
{
    QList<QWidget *> shown;
    // Read from the layout and not with findChildren(), which follows the order in which the
    // children were added: a row put on top later would come last there.
    QLayout *layout = window->findChild<QScrollArea *>()->widget()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *w = layout->itemAt(i)->widget();
        // widget() is null for a spacer or a nested layout, and the object name leaves out widgets
        // that are no rows.
        if (w && w->objectName() == u"DownloadRow")
            shown.append(w);
    }
    return shown;
}
} // namespace

class TestDownloadsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_list = std::make_unique<TDownloadList>();
        m_cancelled.clear();
        m_retried.clear();
        // The order counts: the first hook is for Cancel, the second for Retry. Both take the same
        // argument, so swapping them would still compile and mix up the two records.
        m_list->SetHooks({[this](const TDownloadEntry &e) { m_cancelled.append(e.id); },
                          [this](const TDownloadEntry &e) { m_retried.append(e.id); }});
        m_opened.clear();
        m_managerAsked.clear();
        // Set on the class and not on a window, so the recorders also serve the downloads window
        // that a browser window opens.
        TDownloadsWindow::OpenUrl = [this](const QUrl &url) {
            m_opened.append(url);
            return true;
        };
        // Calls done before it returns, so a test can compare right after click() without running
        // the event loop.
        TDownloadsWindow::ShowInFileManager = [this](const QString &path, std::function<void(bool)> done) {
            m_managerAsked.append(path);
            done(m_managerAnswers);
        };
        // Read only when a button is pressed, so a test may still change it after init().
        m_managerAnswers = true;
    }
    void cleanup()
    {
        // Current() is null when no downloads window is open, and deleting null does nothing.
        delete TDownloadsWindow::Current();
        m_fx.Close();
        m_list.reset();
    }

    void states_data()
    {
        QTest::addColumn<TDownloadEntry>("download");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("progress");
        // Enabled: Open, Show in folder, Cancel, Retry.
        QTest::addColumn<QList<bool>>("enabled");
        // 3355443 of 10485760 is 31.99999%, shown as 31%: the percentage is cut off, so it does
        // not run ahead of the download. The size is rounded instead: 3355443 / 1048576 =
        // 3.1999997 gives 3.2 MB.
        QTest::newRow("running") << entry(u"/d/a.bin"_s, TDownloadEntry::Running, 3355443, 10485760)
                                 << u"Downloading, 31%"_s << u"3.2 MB of 10 MB"_s << true
                                 << QList<bool>{false, true, true, false};
        // Without a total there is neither a percentage nor an "of" part, but the progress bar
        // stays.
        QTest::newRow("running, size unknown") << entry(u"/d/a.bin"_s, TDownloadEntry::Running, 2048, -1)
                                               << u"Downloading"_s << u"2 KB"_s << true
                                               << QList<bool>{false, true, true, false};
        QTest::newRow("finished") << entry(u"/d/a.bin"_s, TDownloadEntry::Finished, 10485760, 10485760)
                                  << u"Finished"_s << u"10 MB"_s << false << QList<bool>{true, true, false, false};
        // Only Retry is left after a failure. The 1024 bytes that came in do not enable Show in
        // folder.
        QTest::newRow("failed") << entry(u"/d/a.bin"_s, TDownloadEntry::Failed, 1024, 10485760, u"the server went"_s)
                                << u"Failed: the server went"_s << u"1 KB of 10 MB"_s << false
                                << QList<bool>{false, false, false, true};
        QTest::newRow("cancelled") << entry(u"/d/a.bin"_s, TDownloadEntry::Cancelled, 0, 10485760)
                                   << u"Cancelled"_s << u"0 bytes of 10 MB"_s << false
                                   << QList<bool>{false, false, false, true};
    }
    void states()
    {
        QFETCH(TDownloadEntry, download);
        QFETCH(QString, state);
        QFETCH(QString, size);
        QFETCH(bool, progress);
        QFETCH(QList<bool>, enabled);
        // Added before the window exists, so the row has to come from what the list already holds;
        // newestFirst() covers a download added later.
        m_list->Add(download);
        TDownloadsWindow window(m_list.get());
        // The progress bar's isVisible() below is true only when the window around it is shown as
        // well.
        window.show();
        const QList<QWidget *> shown = rows(&window);
        QCOMPARE(shown.size(), 1);
        QWidget *row = shown.first();
        QCOMPARE(text(row, u"Name"_s), u"a.bin"_s);
        // Only the beginning is compared, so more text may follow the state.
        QVERIFY2(text(row, u"State"_s).startsWith(state), qPrintable(text(row, u"State"_s)));
        QCOMPARE(text(row, u"Size"_s), size);
        QCOMPARE(text(row, u"Path"_s), u"/d/a.bin"_s);
        QCOMPARE(Probe::Child<QProgressBar>(row, u"Progress"_s)->isVisible(), progress);
        const QList<bool> buttons{button(row, u"Open"_s)->isEnabled(), button(row, u"ShowInFolder"_s)->isEnabled(),
                                  button(row, u"Cancel"_s)->isEnabled(), button(row, u"Retry"_s)->isEnabled()};
        QCOMPARE(buttons, enabled);
        // The row carries its own name for a screen reader, file name first: "a.bin, Finished" for
        // the finished one.
        QVERIFY(row->accessibleName().startsWith(u"a.bin, "_s + state));
    }

    // Newest first, a download that starts while the window is open too; a
    // change reaches its own row.
    void newestFirst()
    {
        m_list->Add(entry(u"/d/one"_s, TDownloadEntry::Finished, 1, 1));
        const quint64 two = m_list->Add(entry(u"/d/two"_s, TDownloadEntry::Running, 0, 10));
        TDownloadsWindow window(m_list.get());
        // This window is never shown, so isVisible() would be false for any child; isHidden()
        // tells whether the label itself was hidden.
        QVERIFY(window.findChild<QLabel *>(u"NoDownloads"_s)->isHidden());
        m_list->Add(entry(u"/d/three"_s, TDownloadEntry::Running, 0, 10));
        QStringList names;
        for (QWidget *row : rows(&window))
            names.append(text(row, u"Name"_s));
        QCOMPARE(names, (QStringList{u"three"_s, u"two"_s, u"one"_s}));
        // Tab goes down the rows as they are shown.
        QCOMPARE(button(rows(&window).at(0), u"Retry"_s)->nextInFocusChain(), button(rows(&window).at(1), u"Open"_s));
        // The row made last stands first, so the focus chain cannot just follow the order of
        // creation: it has to run three, two, one.
        QCOMPARE(button(rows(&window).at(1), u"Retry"_s)->nextInFocusChain(), button(rows(&window).at(2), u"Open"_s));

        // A copy is changed, so the list's own entry stays as it was until Update() gets the new
        // one. The copy keeps the id from Add(), which tells the downloads apart.
        TDownloadEntry done = *m_list->Find(two);
        done.state = TDownloadEntry::Finished;
        done.receivedBytes = 10;
        m_list->Update(done);
        QWidget *row = rows(&window).at(1);
        QVERIFY(text(row, u"State"_s).startsWith(u"Finished"_s));
        QVERIFY(button(row, u"Open"_s)->isEnabled());
        // The neighbour is still running, so its Cancel must have stayed enabled.
        QVERIFY(button(rows(&window).at(0), u"Cancel"_s)->isEnabled());
    }

    void emptyList()
    {
        TDownloadsWindow window(m_list.get());
        window.show();
        QVERIFY(window.findChild<QLabel *>(u"NoDownloads"_s)->isVisible());
        QVERIFY(rows(&window).isEmpty());
    }

    // Open gives the file to the desktop; Show in folder asks the file
    // manager to select it, and opens its folder when none answers or the
    // file is not there yet.
    void openAndShowInFolder_data()
    {
        QTest::addColumn<TDownloadEntry::State>("state");
        QTest::addColumn<bool>("managerAnswers");
        QTest::addColumn<bool>("fileManagerAsked");
        QTest::addColumn<bool>("folderOpened");
        QTest::newRow("file manager") << TDownloadEntry::Finished << true << true << false;
        QTest::newRow("no file manager") << TDownloadEntry::Finished << false << true << true;
        // The file manager would answer here, so an empty m_managerAsked shows that the missing
        // file alone led to the folder.
        QTest::newRow("file not there yet") << TDownloadEntry::Running << true << false << true;
    }
    void openAndShowInFolder()
    {
        QFETCH(TDownloadEntry::State, state);
        QFETCH(bool, managerAnswers);
        QFETCH(bool, fileManagerAsked);
        QFETCH(bool, folderOpened);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"got it.pdf"_s);
        // Only a finished download gets a real file; for the running one the folder exists but the
        // path does not.
        if (state == TDownloadEntry::Finished) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        m_managerAnswers = managerAnswers;
        m_list->Add(entry(path, state, 5, 5));
        TDownloadsWindow window(m_list.get());
        QWidget *row = rows(&window).first();

        // click() on a disabled button does nothing, so the running download opens no URL.
        button(row, u"Open"_s)->click();
        const QList<QUrl> opened = state == TDownloadEntry::Finished ? QList<QUrl>{QUrl::fromLocalFile(path)}
                                                                    : QList<QUrl>{};
        QCOMPARE(m_opened, opened);
        // Emptied so that the last comparison sees only what Show in folder opens.
        m_opened.clear();

        button(row, u"ShowInFolder"_s)->click();
        QCOMPARE(m_managerAsked, fileManagerAsked ? QStringList{path} : QStringList{});
        QCOMPARE(m_opened, folderOpened ? QList<QUrl>{QUrl::fromLocalFile(dir.path())} : QList<QUrl>{});
    }

    // Retry goes to the engine once, however often it is pressed before the
    // engine answers; Cancel once per press of a running download.
    void retryAndCancel()
    {
        const quint64 failed = m_list->Add(entry(u"/d/a"_s, TDownloadEntry::Failed, 1, 9, u"gone"_s));
        const quint64 finished = m_list->Add(entry(u"/d/b"_s, TDownloadEntry::Finished, 9, 9));
        TDownloadsWindow window(m_list.get());
        // The failed download was added first, so it is the second row.
        QWidget *row = rows(&window).at(1);
        // Made after both Add() calls, so it counts only what the retries change.
        QSignalSpy changed(m_list.get(), &TDownloadList::changed);
        button(row, u"Retry"_s)->click();
        button(row, u"Retry"_s)->click();
        // The button is disabled after the first press, and this call goes round it: the list
        // itself has to turn down a download that is already running again. Of three requests, one
        // reaches the hook and one change is signalled.
        m_list->Retry(failed);
        QCOMPARE(m_retried, QList<quint64>{failed});
        QCOMPARE(m_list->Find(failed)->state, TDownloadEntry::Running);
        QVERIFY(m_list->Find(failed)->error.isEmpty());
        QCOMPARE(changed.size(), 1);
        QVERIFY(!button(row, u"Retry"_s)->isEnabled());
        QVERIFY(button(row, u"Cancel"_s)->isEnabled());

        button(row, u"Cancel"_s)->click();
        QCOMPARE(m_cancelled, QList<quint64>{failed});
        // Nothing to do for a finished download.
        m_list->Retry(finished);
        m_list->Cancel(finished);
        QCOMPARE(m_retried, QList<quint64>{failed});
        QCOMPARE(m_cancelled, QList<quint64>{failed});
    }

    void byteSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << qint64(0) << u"0 bytes"_s;
        QTest::newRow("one") << qint64(1) << u"1 byte"_s;
        QTest::newRow("below a KB") << qint64(1023) << u"1023 bytes"_s;
        QTest::newRow("a KB") << qint64(1024) << u"1 KB"_s;
        QTest::newRow("with a decimal") << qint64(3355443) << u"3.2 MB"_s;
        QTest::newRow("whole") << qint64(10485760) << u"10 MB"_s;
        // 157705830 / 1048576 is just under 150.4; from 100 on the decimal is dropped.
        QTest::newRow("no decimal from 100 on") << qint64(157705830) << u"150 MB"_s;
        // 1048575 / 1024 = 1023.999 would round to "1024 KB", so the text has to move on to the
        // next unit.
        QTest::newRow("not 1024 KB") << qint64(1048575) << u"1 MB"_s;
        QTest::newRow("GB") << qint64(1610612736) << u"1.5 GB"_s;
    }
    void byteSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(ByteSizeText(bytes), expected);
    }

    // A screen reader reads the window as a window, named by its title.
    void readAsWindow()
    {
        TDownloadsWindow window(m_list.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The interface belongs to Qt's accessibility cache, so it is not deleted here.
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(&window);
        QVERIFY(read);
        QCOMPARE(read->role(), QAccessible::Window);
        QCOMPARE(read->text(QAccessible::Name), u"Downloads"_s);
        // A top-level window sits directly below the application in the accessibility tree.
        QCOMPARE(read->parent()->role(), QAccessible::Application);
    }

    // Ctrl+Shift+Y anywhere in a browser window, and a click on the status
    // bar's download text, bring up the one downloads window.
    void openedFromBrowserWindow()
    {
        TWindowFixture::UseFakeControl(TWindowFixture::Navigation::Synchronous);
        TMainWin *win = m_fx.Open();
        win->Keeper()->NewInstance(false);
        // Shortcuts are matched in the active window, so showing it alone would not be enough for
        // the key press.
        QVERIFY(m_fx.ShowActive());
        QVERIFY(!TDownloadsWindow::Current());
        QTest::keyClick(Probe::Tree(win), Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
        TDownloadsWindow *downloads = TDownloadsWindow::Current();
        QVERIFY(downloads);
        QVERIFY(downloads->isVisible());
        QCOMPARE(downloads->objectName(), u"DownloadsWindow"_s);
        Probe::Action(win, u"aDownloads"_s)->trigger();
        // The same pointer again: the action brings up the open window and makes no second one.
        QCOMPARE(TDownloadsWindow::Current(), downloads);
        downloads->close();
        // The closed window is deleted by a deferred event, which waits for the event loop;
        // sending it here lets Current() become null before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!TDownloadsWindow::Current());

        TDownloadReport report;
        report.fileName = u"a.bin"_s;
        // Emitted on the page's control, as a download's progress would arrive; the file name
        // alone is enough to bring up the text.
        Q_EMIT win->ActiveWebFrame()->Web1()->downloadChanged(report);
        auto *label = Probe::Child<QLabel>(win, u"StatusDownload"_s);
        QVERIFY(label->isVisible());
        QCOMPARE(label->toolTip(), u"Downloads (Ctrl+Shift+Y)"_s);
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(label, Qt::LeftButton);
        QVERIFY(TDownloadsWindow::Current());
        QVERIFY(TDownloadsWindow::Current()->isVisible());
        // A double click on the text is the text's: no pop-up allowed.
        QTest::mouseDClick(label, Qt::LeftButton);
        QCOMPARE(win->ActiveWebFrame()->AllowNext, 0);
    }

private:
    std::unique_ptr<TDownloadList> m_list;
    QList<quint64> m_cancelled;
    QList<quint64> m_retried;
    QList<QUrl> m_opened;
    QStringList m_managerAsked;
    // What the file manager's recorder passes to done: true for a manager that answered.
    bool m_managerAnswers = true;
    TWindowFixture m_fx;
};

QTEST_MAIN(TestDownloadsWindow)
#include "tst_downloadswindow.moc"
