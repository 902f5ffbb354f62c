// Find in page, zoom and downloads in a window on the real engine, against
// pages served on 127.0.0.1.

#include "base/vldata.h"
#include "shell/downloadswindow.h"
#include "shell/findbar.h"
#include "shell/mainwin.h"
#include "support/enginetestmain.h"
#include "support/testhttpserver.h"
#include "support/windowprobe.h"
#include "support/xkeys.h"
#include "tree/webtreenode.h"
#include "web/downloadlist.h"
#include "web/engine/enginedownloads.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/enginesettings.h"
#include "web/webframe.h"
#include "web/webframefix.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// Drives a real main window and browser engine against a local HTTP server and checks what a user
// would see: the find bar's count, the zoom, the status bar and the list of downloads. The
// server's pages are set up once, while each test gets a new window and reaches its browser
// through open(). The download tests make the server stop or cut a reply at a chosen byte, look at
// the state in between, then let it go on. The engine answers asynchronously, so most checks poll
// up to this timeout in milliseconds. The download policy, the save dialog hook and the download
// list are shared by the whole process, so state can carry over from one test to the next.
constexpr int Timeout = 20000;

// The body is 20000 times ten digits, 200000 bytes, so a reply held after 50000 bytes stands at
// exactly 25%. The progress texts expected below rest on this size.
QByteArray fileBody()
{
    QByteArray body;
    for (int i = 0; i < 20000; ++i)
        body += "0123456789";
    return body;
}
} // namespace

class TestPageToolsEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Qt's test mode moves the writable standard locations to separate test folders, so what
        // is written through them stays out of the user's own data.
        QStandardPaths::setTestModeEnabled(true);
        m_fix = std::make_unique<TWebFrameFix>();
        m_server = std::make_unique<TestHttpServer>();
        m_server->setPage(u"/find"_s,
                          "<html><head><title>Find</title></head><body>"
                          "<p>apple pear apple</p><p>plum Apple</p></body></html>");
        // A page that uses Ctrl+plus itself.
        m_server->setPage(u"/ownkeys"_s,
                          "<html><head><title>Own keys</title><script>"
                          "document.addEventListener('keydown', function (e) {"
                          "  if (e.ctrlKey && (e.key === '+' || e.key === '=')) {"
                          "    e.preventDefault(); document.title = 'Used'; } });"
                          "</script></head><body>keys</body></html>");
        // The attachment header makes the engine download the reply instead of showing it. Its
        // file name, not the one in the URL, is what the downloads are named after, so different
        // paths below compete for the same report.bin.
        const QByteArray attachment = "Content-Disposition: attachment; filename=\"report.bin\"\r\n";
        m_server->setPage(u"/file.bin"_s, fileBody(), "application/octet-stream", attachment);
        m_server->setPage(u"/unsized.bin"_s, fileBody(), "application/octet-stream", attachment);
        m_server->setPage(u"/cut.bin"_s, fileBody(), "application/octet-stream", attachment);
        m_server->holdAfter(u"/file.bin"_s, 50000);
        // With false the reply comes without its total size, so progress can be told in bytes but
        // not as a percentage.
        m_server->holdAfter(u"/unsized.bin"_s, 50000, false);
        m_server->holdAfter(u"/cut.bin"_s, 50000);
        // Cut off after its head every time, as the engine tries again.
        m_server->setPage(u"/cutnow.bin"_s, fileBody(), "application/octet-stream", attachment);
        m_server->cutAfter(u"/cutnow.bin"_s, 0);
        // Small enough to finish while another download is held, and of a different length, so the
        // two files can't be mistaken for each other.
        m_server->setPage(u"/small.bin"_s, fileBody().left(1234), "application/octet-stream", attachment);
        m_server->setPage(u"/cutlist.bin"_s, fileBody(), "application/octet-stream", attachment);
        m_server->cutAfter(u"/cutlist.bin"_s, 1000);
    }
    void cleanupTestCase()
    {
        m_server.reset();
        m_fix.reset();
    }

    // Runs before each test function and each of its data rows. The window has to be active, as
    // the tests check keyboard focus, and the new instance provides the active frame that open()
    // uses.
    void init()
    {
        m_win = new TMainWin;
        m_win->resize(900, 600);
        m_win->show();
        m_win->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_win));
        m_win->Keeper()->NewInstance(false);
    }
    void cleanup()
    {
        QTest::keyClick(m_win, Qt::Key_Shift);
        delete m_win;
        // Current() may be null here, as most tests open no downloads window; deleting null does
        // nothing.
        delete TDownloadsWindow::Current();
        // The policy is static and outlives the window, so what download() and downloadList() set
        // must be put back for the next test.
        TDownloadPolicy::Ask = true;
        TDownloadPolicy::Folder.clear();
    }

    void findInPage()
    {
        TRestrictedWebBrowser *browser = open(u"/find"_s, u"Find"_s);
        browser->takeFocus();
        // The web view hands its focus to an inner widget, its focus proxy, which is what receives
        // the keys. Typing before it has focus would send the shortcut elsewhere.
        QTRY_VERIFY_WITH_TIMEOUT(browser->view()->focusProxy()->hasFocus(), Timeout);
        // Ctrl+F from inside the page.
        typeCtrlKeyAsX(QApplication::focusWidget(), Qt::Key_F);
        TFindBar *bar = Probe::Child<TFindBar>(m_win, u"FindBar"_s);
        QVERIFY(bar->isVisible());
        QVERIFY(bar->FindText->hasFocus());

        QTest::keyClicks(bar->FindText, u"apple"_s);
        // The page holds "apple" twice and "Apple" once, so a count of three also shows that the
        // search ignores case.
        QTRY_COMPARE_WITH_TIMEOUT(bar->FindCount->text(), u"1 of 3"_s, Timeout);
        QTest::keyClick(bar->FindText, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(bar->FindCount->text(), u"2 of 3"_s, Timeout);
        QTest::keyClick(bar->FindText, Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE_WITH_TIMEOUT(bar->FindCount->text(), u"1 of 3"_s, Timeout);
        // Going back from the first match wraps round to the third; the click on the next button
        // below wraps forward from the third to the first.
        QTest::keyClick(bar->FindText, Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE_WITH_TIMEOUT(bar->FindCount->text(), u"3 of 3"_s, Timeout);
        bar->FindNext->click();
        QTRY_COMPARE_WITH_TIMEOUT(bar->FindCount->text(), u"1 of 3"_s, Timeout);

        // Selecting the old text makes the typed word replace it; otherwise the search would be
        // for "applecherry".
        bar->FindText->selectAll();
        QTest::keyClicks(bar->FindText, u"cherry"_s);
        QTRY_COMPARE_WITH_TIMEOUT(bar->FindCount->text(), u"No matches"_s, Timeout);

        // Escape has to do two things: hide the bar and give the keyboard back to the page.
        QTest::keyClick(bar->FindText, Qt::Key_Escape);
        QVERIFY(bar->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(browser->view()->focusProxy()->hasFocus(), Timeout);
    }

    // Ctrl+plus inside a page reaches the window only when the page leaves it
    // unused; the page's zoom is the instance's.
    void zoomKeysInPage()
    {
        TRestrictedWebBrowser *browser = open(u"/find"_s, u"Find"_s);
        browser->takeFocus();
        QTRY_VERIFY_WITH_TIMEOUT(browser->view()->focusProxy()->hasFocus(), Timeout);
        typeCtrlKeyAsX(QApplication::focusWidget(), Qt::Key_Plus);
        QTRY_COMPARE_WITH_TIMEOUT(browser->zoomFactor(), 1.1, Timeout);
        typeCtrlKeyAsX(QApplication::focusWidget(), Qt::Key_Plus);
        QTRY_COMPARE_WITH_TIMEOUT(browser->zoomFactor(), 1.25, Timeout);
        // The control's factor and the engine's are separate values. The engine's follows later
        // and is compared with a tolerance, not for exact equality.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(browser->page()->zoomFactor() - 1.25) < 0.01, Timeout);
        QCOMPARE(Probe::Child<QLabel>(m_win, u"StatusZoom"_s)->text(), u"Zoom 125%"_s);

        // The wheel with Ctrl zooms by the same steps, not by the engine's own.
        QWidget *proxy = browser->view()->focusProxy();
        const QPointF at(50, 50);
        // An angle of -120 is one notch of an ordinary wheel, turned down, so one step out: from
        // 1.25 back to 1.1.
        QWheelEvent wheel(at, proxy->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(proxy, &wheel);
        // sendEvent() delivers the event before it returns, so the control's factor can be checked
        // at once, while the page's has to be waited for.
        QCOMPARE(browser->zoomFactor(), 1.1);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(browser->page()->zoomFactor() - 1.1) < 0.01, Timeout);

        typeCtrlKeyAsX(QApplication::focusWidget(), Qt::Key_0);
        QTRY_COMPARE_WITH_TIMEOUT(browser->zoomFactor(), 1.0, Timeout);
        // At 100% the status bar shows no zoom at all.
        QVERIFY(Probe::Child<QLabel>(m_win, u"StatusZoom"_s)->isHidden());

        // A page that handles Ctrl+plus keeps it.
        browser = open(u"/ownkeys"_s, u"Own keys"_s);
        browser->takeFocus();
        QTRY_VERIFY_WITH_TIMEOUT(browser->view()->focusProxy()->hasFocus(), Timeout);
        // The key must reach the page's document, not just the view.
        auto documentFocused = std::make_shared<bool>(false);
        // Each poll asks the page again and returns the latest answer that has arrived, so the
        // first polls may still see false. The flag is shared with the callbacks because an answer
        // can come after this function has returned.
        QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    browser->page()->runJavaScript(u"document.hasFocus()"_s,
                                                   [documentFocused](const QVariant &v) {
                                                       *documentFocused = v.toBool();
                                                   });
                    return *documentFocused;
                }(),
                Timeout);
        typeCtrlKeyAsX(QApplication::focusWidget(), Qt::Key_Plus);
        // The title changes only in the page's key handler. Waiting for it first shows that the
        // key arrived, so the unchanged zoom below means the page kept it, not that nothing had
        // happened yet.
        QTRY_COMPARE_WITH_TIMEOUT(m_win->windowTitle(), u"Used"_s, Timeout);
        QCOMPARE(browser->zoomFactor(), 1.0);
    }

    void download_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("progress");
        // 50000 of 200000 bytes are 25%; without a total the same point is reported as the plain
        // number of bytes.
        QTest::newRow("size known") << u"/file.bin"_s << u"Downloading saved.bin: 25%"_s;
        QTest::newRow("size unknown") << u"/unsized.bin"_s << u"Downloading saved.bin: 50000 bytes"_s;
    }
    void download()
    {
        QFETCH(QString, path);
        QFETCH(QString, progress);
        QTemporaryDir dir;
        const QString chosen = dir.filePath(u"saved.bin"_s);
        // The dialog opens in the downloads' folder, on the site's name.
        TDownloadPolicy::Folder = dir.filePath(u"offered"_s);
        QString suggested;
        // Takes the place of the save dialog: it records the suggested path and answers at once
        // with the chosen one, so nothing waits for a user. There is no dialog to return, hence
        // nullptr.
        TEngineDownloads::ChooseSaveFile = [&](QWidget *, const QString &suggestion, auto answer) {
            suggested = suggestion;
            answer(chosen);
            return nullptr;
        };
        TRestrictedWebBrowser *browser = open(u"/find"_s, u"Find"_s);
        // The spy must exist before the navigation starts, or the signal that the server has
        // stopped half way could be missed.
        QSignalSpy held(m_server.get(), &TestHttpServer::held);
        browser->navigate(m_server->url(path).toString());
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(Probe::Child<QLabel>(m_win, u"StatusDownload"_s)->text(), progress, Timeout);
        // While the download runs, nothing may stand under the chosen name, so a partial file
        // can't be taken for the finished one.
        QVERIFY(!QFile::exists(chosen));
        QCOMPARE(suggested, dir.filePath(u"offered/report.bin"_s));

        m_server->finishHeld();
        QTRY_COMPARE_WITH_TIMEOUT(Probe::Child<QLabel>(m_win, u"StatusDownload"_s)->text(),
                                  u"Downloaded saved.bin to %1"_s.arg(QFileInfo(chosen).absoluteFilePath()),
                                  Timeout);
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), fileBody());
        // The complete file is the only one left in the folder; any temporary file used on the way
        // must be gone.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList(u"saved.bin"_s));
    }

    // The engine tries a cut-off download again by itself, each try a new
    // request of the same download: one dialog, one download on the status
    // bar, one failure.
    void downloadCutOff_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("partly");
        QTest::newRow("after a quarter") << u"/cut.bin"_s << true;
        QTest::newRow("before the first byte") << u"/cutnow.bin"_s << false;
    }
    void downloadCutOff()
    {
        QFETCH(QString, path);
        QFETCH(bool, partly);
        QTemporaryDir dir;
        const QString chosen = dir.filePath(u"saved.bin"_s);
        int asked = 0;
        TEngineDownloads::ChooseSaveFile = [&](QWidget *, const QString &, auto answer) {
            ++asked;
            answer(chosen);
            return nullptr;
        };
        TRestrictedWebBrowser *browser = open(u"/find"_s, u"Find"_s);
        // Collects the reports that end the download, whether it finished or failed. The engine's
        // repeated tries must add up to a single one.
        QList<TDownloadReport> ends;
        connect(browser, &TBrowserControl::downloadChanged, this, [&ends](const TDownloadReport &report) {
            if (report.state != TDownloadReport::Running)
                ends.append(report);
        });
        QSignalSpy held(m_server.get(), &TestHttpServer::held);
        browser->navigate(m_server->url(path).toString());
        if (partly) {
            QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), Timeout);
            QTRY_COMPARE_WITH_TIMEOUT(Probe::Child<QLabel>(m_win, u"StatusDownload"_s)->text(),
                                      u"Downloading saved.bin: 25%"_s, Timeout);
            // Every later try is cut off as well.
            m_server->cutAfter(path, 1000);
            m_server->cutHeld();
        }
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, Timeout);
        QCOMPARE(ends.first().state, TDownloadReport::Failed);
        QCOMPARE(ends.first().path, QFileInfo(chosen).absoluteFilePath());
        QCOMPARE(Probe::Child<QLabel>(m_win, u"StatusDownload"_s)->text(),
                 u"Download of saved.bin failed: the server closed the connection before the whole file arrived"_s);
        QCOMPARE(asked, 1);
        // A failed download leaves no file behind, neither under the chosen name nor a partial
        // one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        // Nothing more comes of it once the page has moved on.
        open(u"/ownkeys"_s, u"Own keys"_s);
        // Loading another page gives late reports and further requests time to turn up; both
        // counts must stay at one.
        QCOMPARE(ends.size(), 1);
        QCOMPARE(asked, 1);
        // The connected lambda writes to the local list, while the browser lives until cleanup().
        // Without this, a later report would write to a list that no longer exists.
        disconnect(browser, &TBrowserControl::downloadChanged, this, nullptr);
    }

    // Without asking: two downloads of one name go into the downloads' folder
    // (made for them) under two names and are both listed with their sizes;
    // one the server cuts off every time is listed as failed with why, and
    // its name stays taken while it is listed. Retry in the downloads window
    // fetches it again, into a name of its own when another file has been
    // put under its name meanwhile.
    void downloadList()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(u"made/downloads"_s);
        TDownloadPolicy::Ask = false;
        TDownloadPolicy::Folder = folder;
        int asked = 0;
        // With asking turned off this must not be called; the count is compared with zero at the
        // end.
        TEngineDownloads::ChooseSaveFile = [&](QWidget *, const QString &, auto answer) {
            ++asked;
            answer(QString());
            return nullptr;
        };
        TDownloadList &list = TDownloadList::Instance();
        // The list belongs to the whole process and may hold entries of earlier tests, so entries
        // are counted from here on: listed(0) is the first download of this test.
        const qsizetype before = list.Entries().size();
        // value() gives a default entry when the index is past the end, so polling for a download
        // that isn't listed yet is harmless. The entry is a copy, so each call reads the current
        // state.
        const auto listed = [&](qsizetype n) { return list.Entries().value(before + n); };
        TRestrictedWebBrowser *browser = open(u"/find"_s, u"Find"_s);

        // The first waits half way, still running when the second comes.
        QSignalSpy held(m_server.get(), &TestHttpServer::held);
        browser->navigate(m_server->url(u"/file.bin"_s).toString());
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(list.Entries().size(), before + 1, Timeout);
        browser->navigate(m_server->url(u"/small.bin"_s).toString());
        QTRY_COMPARE_WITH_TIMEOUT(listed(1).state, TDownloadEntry::Finished, Timeout);
        // The second download has finished while the first is still running, so report.bin was
        // already taken before its file was complete.
        QCOMPARE(listed(0).state, TDownloadEntry::Running);
        m_server->finishHeld();
        QTRY_COMPARE_WITH_TIMEOUT(listed(0).state, TDownloadEntry::Finished, Timeout);
        QCOMPARE(list.Entries().size(), before + 2);
        const QByteArray small = fileBody().left(1234);
        for (const auto &[n, name, body] : {std::tuple(0, u"report.bin"_s, fileBody()),
                                            std::tuple(1, u"report (1).bin"_s, small)}) {
            const TDownloadEntry entry = listed(n);
            QCOMPARE(entry.fileName, name);
            QCOMPARE(entry.path, QDir(folder).filePath(name));
            QCOMPARE(entry.receivedBytes, body.size());
            QCOMPARE(entry.totalBytes, body.size());
            QFile file(entry.path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), body);
        }
        // The names come sorted, and a space sorts before a dot, so "report (1).bin" precedes
        // "report.bin".
        QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{u"report (1).bin"_s, u"report.bin"_s}));
        // In Qt's permission flags 0x0077 covers the group and all others. None of these bits may
        // be set: the folder made for the downloads is open to its owner alone.
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());

        // Every try of the engine is cut off: one entry, failed, and why.
        browser->navigate(m_server->url(u"/cutlist.bin"_s).toString());
        QTRY_COMPARE_WITH_TIMEOUT(listed(2).state, TDownloadEntry::Failed, Timeout);
        // A copy from before the retry. The entry itself changes below, while the old name, path
        // and error are still needed for comparison.
        const TDownloadEntry failed = listed(2);
        QCOMPARE(failed.error, u"the server closed the connection before the whole file arrived"_s);
        QCOMPARE(failed.path, QDir(folder).filePath(u"report (2).bin"_s));
        QVERIFY(!QFile::exists(failed.path));

        // The same name again, while the failed one is listed: beside it.
        browser->navigate(m_server->url(u"/small.bin"_s).toString());
        QTRY_COMPARE_WITH_TIMEOUT(listed(3).state, TDownloadEntry::Finished, Timeout);
        QCOMPARE(listed(3).path, QDir(folder).filePath(u"report (3).bin"_s));
        // Another program puts a file under the failed one's name.
        const QByteArray theirs = "not the download's";
        {
            QFile other(failed.path);
            QVERIFY(other.open(QIODevice::WriteOnly));
            QCOMPARE(other.write(theirs), theirs.size());
        }

        // The retry is held half way, so that it outlives the page made for it.
        m_server->holdAfter(u"/cutlist.bin"_s, 50000);
        held.clear();
        QTest::keyClick(m_win, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
        TDownloadsWindow *downloads = TDownloadsWindow::Current();
        QVERIFY(downloads);
        QWidget *row = nullptr;
        for (QWidget *r : downloads->findChildren<QWidget *>(u"DownloadRow"_s)) {
            if (Probe::Child<QLabel>(r, u"Name"_s)->text() == failed.fileName)
                row = r;
        }
        QVERIFY(row);
        QVERIFY(Probe::Child<QLabel>(row, u"State"_s)->text().contains(failed.error));
        // Retry works on the existing entry: listed(2) runs again and the list doesn't grow.
        Probe::Child<QPushButton>(row, u"Retry"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(listed(2).receivedBytes, 50000, Timeout);
        // Carries out pending deleteLater() calls now instead of at some later turn of the event
        // loop. The download has to be still running after that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(listed(2).state, TDownloadEntry::Running);
        m_server->finishHeld();
        QTRY_COMPARE_WITH_TIMEOUT(listed(2).state, TDownloadEntry::Finished, Timeout);
        // "report (2).bin" now belongs to another file, so a number is added to that whole name,
        // giving "report (2) (1).bin".
        const QString retried = QDir(folder).filePath(u"report (2) (1).bin"_s);
        QCOMPARE(listed(2).path, retried);
        QCOMPARE(listed(2).fileName, u"report (2) (1).bin"_s);
        // The row found before the retry is still in use and shows the new path, so rows are
        // updated in place.
        QCOMPARE(Probe::Child<QLabel>(row, u"Path"_s)->text(), retried);
        QCOMPARE(listed(2).receivedBytes, fileBody().size());
        QFile file(retried);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), fileBody());
        QFile other(failed.path);
        QVERIFY(other.open(QIODevice::ReadOnly));
        // The other program's file must come through the retry with its content unchanged.
        QCOMPARE(other.readAll(), theirs);
        QCOMPARE(list.Entries().size(), before + 4);
        QCOMPARE(asked, 0);
        // The window that started it follows it again.
        QTRY_COMPARE_WITH_TIMEOUT(Probe::Child<QLabel>(m_win, u"StatusDownload"_s)->text(),
                                  u"Downloaded report (2) (1).bin to %1"_s.arg(retried), Timeout);

        // A retry the server cuts off every time: the engine's own tries of
        // it come after the page made for the retry has gone; it fails again,
        // with why, as one entry.
        m_server->cutAfter(u"/cutlist.bin"_s, 2000);
        browser->navigate(m_server->url(u"/cutlist.bin"_s).toString());
        QTRY_COMPARE_WITH_TIMEOUT(listed(4).state, TDownloadEntry::Failed, Timeout);
        QWidget *cutRow = nullptr;
        for (QWidget *r : downloads->findChildren<QWidget *>(u"DownloadRow"_s)) {
            if (Probe::Child<QLabel>(r, u"Name"_s)->text() == listed(4).fileName)
                cutRow = r;
        }
        QVERIFY(cutRow);
        Probe::Child<QPushButton>(cutRow, u"Retry"_s)->click();
        // The entry is still Failed from the first round, so waiting for Failed alone would
        // succeed at once. Seeing it Running first proves that the retry started.
        QTRY_COMPARE_WITH_TIMEOUT(listed(4).state, TDownloadEntry::Running, Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(listed(4).state, TDownloadEntry::Failed, Timeout);
        QCOMPARE(listed(4).error, failed.error);
        QCOMPARE(list.Entries().size(), before + 5);
    }

private:
    // Loads a path in the active frame, waits for it and returns the frame's browser. The title
    // given must be the one the page sets, since the window's title is what is waited for.
    TRestrictedWebBrowser *open(const QString &path, const QString &title)
    {
        auto *browser = static_cast<TRestrictedWebBrowser *>(m_win->ActiveWebFrame()->Web1());
        // Created before navigating so that the signal isn't missed. Waiting for the title alone
        // isn't enough, as it can be there before the page has finished loading.
        QSignalSpy loaded(browser->page(), &QWebEnginePage::loadFinished);
        m_win->ActiveWebFrame()->Navigate(m_server->url(path).toString(), false);
        // On failure the QTRY macros return without a value, which a function returning a pointer
        // can't do, so they run in a lambda of their own. After a failed wait the browser is still
        // returned, with the test already marked as failed.
        [&] {
            QTRY_COMPARE_WITH_TIMEOUT(m_win->windowTitle(), title, Timeout);
            QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), Timeout);
        }();
        return browser;
    }

    std::unique_ptr<TWebFrameFix> m_fix;
    std::unique_ptr<TestHttpServer> m_server;
    // A plain owning pointer: init() creates the window and cleanup() deletes it, so it is valid
    // only between the two.
    TMainWin *m_win = nullptr;
};

VL_ENGINE_TEST_MAIN(TestPageToolsEngine)
#include "tst_pagetools_engine.moc"
