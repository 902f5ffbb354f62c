// Satellite windows on the fake control: an allowed pop-up opens in a new
// main window whose page may close and resize that window, also while one of
// the window's dialogs is open; "/full" prepares a window the same way
// without those callbacks; a double click on the status bar allows the next
// pop-up.

#include "base/vldata.h"
#include "shell/iconselwin.h"
#include "shell/mainwin.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "support/windowfixture.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/enginesettings.h"
#include "web/sitedata.h"
#include "web/webframe.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestSatellite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TWindowFixture::UseFakeControl(TWindowFixture::Navigation::Synchronous);
        TWebFrame::SatelliteFactory = &TMainWin::OpenSatellite;
        QApplication::setQuitOnLastWindowClosed(false);
        SetModifierSource([this] { return m_mods; });
    }
    void init()
    {
        m_mods = {};
        m_win = m_fx.Open();
        m_win->Keeper()->NewInstance(false);
        QVERIFY(m_fx.Show());
        m_win->WebFrame()->Navigate(QStringLiteral("x://h/page"), false);
    }
    void cleanup()
    {
        QList<QPointer<TMainWin>> windows;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<TMainWin *>(widget))
                windows.append(window);
        }
        for (const QPointer<TMainWin> &window : windows)
            delete window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(WindowCount(), 0);
    }

    void popUpOpensSatellite()
    {
        TWebTreeNode *source = m_win->CurrentNode();
        QVERIFY(source);
        TBrowserControl *host = nullptr;
        m_mods = Qt::ShiftModifier;
        QVERIFY(WebOf(source->WebFrame())->newWindow(&host));
        m_mods = {};
        TMainWin *satellite = openSatellite();
        QVERIFY(satellite);
        QCOMPARE(WindowCount(), 2);
        QVERIFY(satellite->isVisible());
        QVERIFY(!satellite->parentWidget());
        QVERIFY(!satellite->TreeVisible());
        QVERIFY(satellite->AddressBarVisible());
        QVERIFY(satellite->StatusBarVisible());
        QVERIFY(satellite->WebFrame());
        QCOMPARE(host, satellite->WebFrame()->Web1());
        QVERIFY(satellite->WebFrame()->OnCloseRequest);
        QVERIFY(satellite->WebFrame()->OnResizeRequest);

        // The pop-up's first navigation is the satellite's first root node.
        static_cast<FakeBrowserControl *>(host)->load(QStringLiteral("x://p/popup"));
        QCOMPARE(satellite->Nodes()->RootCount(), 1);
        auto *root = static_cast<TWebTreeNode *>(satellite->Nodes()->Root(0));
        QCOMPARE(root->URL(), QStringLiteral("x://p/popup"));
        QCOMPARE(root->IconIndex(), 7);
        QCOMPARE(satellite->CurrentNode(), root);
        // The source window is untouched.
        QCOMPARE(m_win->CurrentNode(), source);
        QCOMPARE(m_win->Nodes()->RootCount(), 1);

        // Closing the source's window leaves the satellite open.
        delete m_win;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(WindowCount(), 1);
        QVERIFY(openSatellite() == satellite);
    }

    void pageClosesOnlyItsSatellite()
    {
        QPointer<TMainWin> satellite = openViaAllowance();
        QVERIFY(satellite);
        WebOf(satellite->WebFrame())->closeRequest();
        QTRY_VERIFY(!satellite);
        QCOMPARE(WindowCount(), 1);
        QVERIFY(m_win);
        QVERIFY(m_win->isVisible());
    }

    // The page asks for a size of its page area; the window takes the size
    // that gives its page area that size, and keeps its place.
    void pageResizesSatellite()
    {
        TMainWin *satellite = openViaAllowance();
        QVERIFY(satellite);
        QVERIFY(QTest::qWaitForWindowExposed(satellite));
        satellite->move(40, 50);
        QTRY_COMPARE(satellite->pos(), QPoint(40, 50));
        TWebFrame *frame = satellite->WebFrame();
        // A navigation ends the skipping of the first notices after showing.
        WebOf(frame)->load(QStringLiteral("x://p/popup"));
        WebOf(frame)->resizeNotice(420, 310);
        QTRY_COMPARE(frame->size(), QSize(420, 310));
        QCOMPARE(satellite->pos(), QPoint(40, 50));
        QVERIFY(frame->InfoText().isEmpty());
    }

    // Only the instance made for the pop-up closes and resizes the window.
    void laterInstanceHasNoCallbacks()
    {
        TMainWin *satellite = openViaAllowance();
        QVERIFY(satellite);
        Probe::Trigger(satellite, u"aNewBrowser"_s);
        WebOf(satellite->WebFrame())->closeRequest();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(WindowCount(), 2);
        QCOMPARE(Probe::InfoText(satellite), QStringLiteral("Close"));
    }

    void fullViewHasNoCallbacks()
    {
        TMainWin *window = new TMainWin;
        TBrowserControl *control = window->MakeSatellite(false);
        QCOMPARE(control, window->WebFrame()->Web1());
        QVERIFY(!window->WebFrame()->OnCloseRequest);
        QVERIFY(!window->WebFrame()->OnResizeRequest);
        // With the callbacks, the first two notices after it are ignored.
        TMainWin *satellite = new TMainWin;
        satellite->MakeSatellite(true);
        QCOMPARE(satellite->WebFrame()->ResizeSkipCount, 2);
        delete satellite;
        WebOf(window->WebFrame())->closeRequest();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(Probe::InfoText(window), QStringLiteral("Close"));
        delete window;
    }

    // A double click anywhere on the status bar, its panels included.
    void statusBarDoubleClickAllowsNext()
    {
        TWebFrame *frame = m_win->ActiveWebFrame();
        QTest::mouseDClick(Probe::Child<QStatusBar>(m_win, u"StatusBar1"_s), Qt::LeftButton, {},
                           QPoint(Probe::Child<QStatusBar>(m_win, u"StatusBar1"_s)->width() - 5, 5));
        QCOMPARE(Probe::InfoText(m_win), QStringLiteral("AllowNext 1"));
        QTest::mouseDClick(Probe::Child<QLabel>(m_win, u"StatusPanel0"_s), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(Probe::InfoText(m_win), QStringLiteral("AllowNext 2"));
        QCOMPARE(frame->AllowNext, 2);
        QCOMPARE(WindowCount(), 1);
    }

    // A satellite's page closes its window while one of the window's dialogs
    // is open (window.close() from a timer), or every window is closed, as on
    // SIGTERM or a logout: the window goes, the dialog with it, and the
    // command does nothing more. Answered instead, the command does what it
    // was asked, the window's own page included. No dialog waits in a loop of
    // its own: each command has returned while its dialog is still open.
    void dialogOfAClosingWindow_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("end"); // "page", "quit" or "answer"
        for (const char *dialog :
             { "print", "save page", "export", "icon", "import list", "import bookmarks",
               "settings", "download folder", "clear site data", "error" }) {
            for (const char *end : { "page", "quit", "answer" }) {
                if (QByteArray(dialog) != "error" || QByteArray(end) != "answer")
                    QTest::addRow("%s, %s", dialog, end)
                            << QString::fromLatin1(dialog) << QString::fromLatin1(end);
            }
        }
    }
    void dialogOfAClosingWindow()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, end);
        QTemporaryDir dir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(u"config"_s)));
        SetSiteDataFolder(dir.filePath(u"sitedata"_s));
        int cleared = 0;
        TEngineSettings::ClearSiteData =
                [&cleared](const std::function<void(const QString &)> &done) {
                    ++cleared;
                    done({});
                };
        const auto restore = qScopeGuard([] {
            SetSiteDataFolder({});
            TEngineSettings::ClearSiteData = nullptr;
            qunsetenv("XDG_CONFIG_HOME");
        });
        const QString list =
                write(dir.filePath(u"list.txt"_s), "http://127.0.0.1/a\n\thttp://127.0.0.1/b\n");
        const QString bookmarks = write(dir.filePath(u"bookmarks.html"_s),
                                        "<!DOCTYPE NETSCAPE-Bookmark-file-1><DL><DT><A "
                                        "HREF=\"http://127.0.0.1/a\">a</A></DL>");

        QPointer<TMainWin> satellite = openViaAllowance();
        QVERIFY(satellite);
        FakeBrowserControl *web = WebOf(satellite->WebFrame());
        web->load(u"x://p/popup"_s);
        web->document = true;
        TWebTreeNode *root = satellite->Nodes()->Root(0);
        if (dialog != u"error"_s)
            satellite->Nodes()->AddNode(root, u"x://p/child"_s, u"child"_s, {});
        satellite->SetTreeVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(satellite));
        QVERIFY(Probe::OpenContextMenu(satellite, root));
        const quint64 rootId = root->Id();
        const int nodesBefore = satellite->Nodes()->NodeCount();

        // The window's end comes from the event loop, once the command that
        // opens the dialog has run: from inside a loop of the dialog's own,
        // were there one.
        const auto endWindowSoon = [&] {
            if (end == u"page"_s)
                QTimer::singleShot(0, web, [web] { web->closeRequest(); });
            else if (end == u"quit"_s)
                QTimer::singleShot(0, satellite, [] { CloseAllWindows(); });
        };
        // Opens the dialog, the window's end armed for the step that opens
        // it; returns it while it waits for its answer.
        const auto open = [&]() -> QDialog * {
            const auto command = [&](const QString &action) {
                if (dialog != u"error"_s)
                    endWindowSoon();
                Probe::Trigger(satellite, action);
            };
            if (dialog == u"print"_s)
                command(u"aPrint"_s);
            else if (dialog == u"save page"_s)
                command(u"aSavePage"_s);
            else if (dialog == u"export"_s || dialog == u"error"_s)
                command(u"aExportChildren"_s);
            else if (dialog == u"icon"_s)
                command(u"aSetIcon"_s);
            else if (dialog == u"import list"_s)
                command(u"aImportList"_s);
            else if (dialog == u"import bookmarks"_s)
                command(u"aImportBookmarks"_s);
            else if (dialog == u"settings"_s)
                command(u"aSettings"_s);
            if (dialog == u"download folder"_s || dialog == u"clear site data"_s) {
                Probe::Trigger(satellite, u"aSettings"_s);
                QDialog *settings = shownDialog(satellite);
                if (!settings)
                    return nullptr;
                endWindowSoon();
                Probe::Child<QPushButton>(settings,
                                          dialog == u"download folder"_s ? u"btnDownloadFolder"_s
                                                                         : u"btnClearSiteData"_s)
                        ->click();
            }
            if (dialog == u"error"_s) {
                // No children to export: the answer brings an error box.
                QDialog *save = shownDialog(satellite);
                if (!qobject_cast<QFileDialog *>(save))
                    return nullptr;
                qobject_cast<QFileDialog *>(save)->selectFile(dir.filePath(u"none.txt"_s));
                endWindowSoon();
                save->done(QDialog::Accepted);
            }
            return shownDialog(satellite);
        };
        QPointer<QDialog> shown = open();
        QVERIFY2(shown && satellite, "the command returned with its dialog open");
        QVERIFY(shown->isVisible());
        QVERIFY(dialog != u"error"_s || qobject_cast<QMessageBox *>(shown));

        if (end != u"answer"_s) {
            QTRY_VERIFY(!satellite);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!shown);
            QCOMPARE(cleared, 0);
            QVERIFY(!QFile::exists(dir.filePath(u"out.txt"_s)));
            return;
        }

        // Answered from the event loop, after the command has returned.
        const QString folder = dir.filePath(u"downloads"_s);
        QVERIFY(QDir().mkpath(folder));
        QTimer::singleShot(0, shown, [&] {
            if (auto *chooser = qobject_cast<TIconSelWin *>(shown)) {
                chooser->SelectImage(12);
            } else if (auto *files = qobject_cast<QFileDialog *>(shown)) {
                const QString path = dialog == u"save page"_s ? dir.filePath(u"page.mhtml"_s)
                        : dialog == u"export"_s               ? dir.filePath(u"out.txt"_s)
                        : dialog == u"import list"_s          ? list
                        : dialog == u"import bookmarks"_s     ? bookmarks
                                                              : folder;
                files->selectFile(path);
            } else if (dialog == u"settings"_s) {
                Probe::Child<QDialogButtonBox>(shown, u"buttonBox"_s)
                        ->button(QDialogButtonBox::Ok)
                        ->click();
                return;
            }
            shown->done(qobject_cast<QMessageBox *>(shown) ? int(QMessageBox::Yes)
                                                           : int(QDialog::Accepted));
        });
        QTRY_VERIFY(!shown || shown->isHidden());
        QVERIFY(satellite);
        root = satellite->Nodes()->NodeById(rootId);
        if (dialog == u"print"_s)
            QCOMPARE(web->printers.size(), 1);
        else if (dialog == u"save page"_s)
            QCOMPARE(web->saved.size(), 1);
        else if (dialog == u"export"_s)
            QCOMPARE(read(dir.filePath(u"out.txt"_s)), "x://p/child\r\n"_ba);
        else if (dialog == u"icon"_s)
            QCOMPARE(root->IconIndex(), 12);
        else if (dialog == u"import list"_s)
            QCOMPARE(satellite->Nodes()->NodeCount(), nodesBefore + 2);
        else if (dialog == u"import bookmarks"_s) // read on a worker thread
            QTRY_COMPARE(satellite->Nodes()->NodeCount(), nodesBefore + 1);
        else if (dialog == u"settings"_s)
            QVERIFY(QFile::exists(SettingsPath()));
        else if (dialog == u"download folder"_s)
            QCOMPARE(
                    Probe::Child<QLineEdit>(shownDialog(satellite), u"edtDownloadFolder"_s)->text(),
                    QDir::toNativeSeparators(folder));
        else if (dialog == u"clear site data"_s)
            QCOMPARE(cleared, 1);
    }

private:
    // The window's dialog that is shown, the latest opened first.
    static QDialog *shownDialog(QWidget *window)
    {
        if (!window)
            return nullptr;
        const QList<QDialog *> dialogs = window->findChildren<QDialog *>();
        for (qsizetype i = dialogs.size() - 1; i >= 0; --i) {
            if (dialogs.at(i)->isVisible())
                return dialogs.at(i);
        }
        return nullptr;
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    static QString write(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // The one main window other than m_win.
    TMainWin *openSatellite() const
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<TMainWin *>(widget);
            if (window && window != m_win)
                return window;
        }
        return nullptr;
    }
    TMainWin *openViaAllowance()
    {
        TWebFrame *frame = m_win->ActiveWebFrame();
        QTest::mouseDClick(Probe::Child<QStatusBar>(m_win, u"StatusBar1"_s), Qt::LeftButton);
        if (!WebOf(frame)->newWindow())
            return nullptr;
        return openSatellite();
    }

    Qt::KeyboardModifiers m_mods;
    TWindowFixture m_fx;
    QPointer<TMainWin> m_win;
};

QTEST_MAIN(TestSatellite)
#include "tst_satellite.moc"
