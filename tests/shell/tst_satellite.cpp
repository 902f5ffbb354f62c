// Satellite windows on the fake control: an allowed pop-up opens in a new
// main window whose page may close and resize that window; "/full" prepares a
// window the same way without those callbacks; a double click on the status
// bar allows the next pop-up.

#include "base/vldata.h"
#include "shell/mainwin.h"
#include "support/windowfixture.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QTest>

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

private:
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
