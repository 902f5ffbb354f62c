// The window's habits from other browsers on the fake control: the forward
// memory survives deleted and moved nodes, typed text never strands the tree,
// Esc stops only a loading page, a page's full screen gives the window back
// exactly, and the save dialog's file type picks the format.

#include "support/dialoganswers.h"
#include "support/windowfixture.h"

#include "shell/addressinput.h"
#include "shell/findbar.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

using namespace Qt::StringLiterals;

class TestHabits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TWindowFixture::UseFakeControl(); }

    void init()
    {
        m_window = m_fx.Open();
        m_a = addNode(nullptr, u"x://a/"_s);
        m_b = addNode(m_a, u"x://a/b"_s);
        m_c = addNode(m_a, u"x://a/c"_s);
        m_window->Keeper()->NewInstance(false);
    }
    void cleanup()
    {
        m_fx.Close();
        OpenDialogsAsTheProgramDoes();
    }

    // Forward leads to the child shown last; a child that was deleted or
    // moved away since is never stepped to (nor touched).
    void forwardMemory_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("forwardToC");
        QTest::newRow("unchanged") << QString() << true;
        QTest::newRow("child deleted") << u"delete"_s << false;
        QTest::newRow("child moved to the root") << u"move"_s << false;
    }
    void forwardMemory()
    {
        QFETCH(QString, change);
        QFETCH(bool, forwardToC);
        show(m_a);
        QCOMPARE(m_window->StepTarget(-1), nullptr);
        QCOMPARE(m_window->StepTarget(1), nullptr);
        show(m_b);
        QCOMPARE(m_window->StepTarget(-1), m_a);
        show(m_c);
        show(m_a);
        QCOMPARE(m_window->StepTarget(1), m_c);
        if (change == u"delete") {
            m_window->Nodes()->RemoveNode(m_c);
            m_c = nullptr;
        } else if (change == u"move") {
            QVERIFY(m_window->Nodes()->MoveNode(m_c, nullptr));
        }
        QCOMPARE(m_window->StepTarget(1), forwardToC ? m_c : nullptr);
        // Stepping selects the node as a click in the tree does; the
        // delayed selection change then shows it.
        Probe::Trigger(m_window, u"aForward"_s);
        if (forwardToC)
            QTRY_COMPARE(m_window->CurrentNode(), m_c);
        else
            QCOMPARE(m_window->CurrentNode(), m_a);
    }

    // Typed text that opens nothing moves nothing; text that does opens a
    // new root node, and the node that was shown is let go by the tree too,
    // so that selecting it shows its page again even when the typed address
    // never starts loading.
    void typedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opened");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks") << u"   "_s << QString();
        QTest::newRow("words") << u"hello world"_s << u"https://duckduckgo.com/?q=hello%20world"_s;
        QTest::newRow("address") << u"example.com"_s << u"http://example.com"_s;
    }
    void typedText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, opened);
        show(m_b);
        TWebFrame *frame = m_b->WebFrame();
        auto *control = static_cast<FakeBrowserControl *>(frame->Web1());
        const int navigations = control->navigations.size();
        Probe::AddressBar(m_window)->setPlainText(typed);
        QVERIFY(Probe::PressEnter(m_window));
        if (opened.isEmpty()) {
            QCOMPARE(m_window->CurrentNode(), m_b);
            QCOMPARE(m_b->WebFrame(), frame);
            QCOMPARE(control->navigations.size(), navigations);
            return;
        }
        QCOMPARE(control->navigations.size(), navigations + 1);
        QCOMPARE(control->navigations.last(), opened);
        QCOMPARE(m_window->CurrentNode(), nullptr);
        QCOMPARE(Probe::Tree(m_window)->CurrentNode(), nullptr);
        // The navigation never reports: selecting the old node brings it back.
        Probe::Tree(m_window)->SetCurrentNode(m_b);
        QTRY_COMPARE(m_window->CurrentNode(), m_b);
        QVERIFY(m_b->WebFrame());
        QCOMPARE(m_window->ActiveWebFrame(), m_b->WebFrame());
    }

    // Esc that no control used stops the visible page, only while it loads.
    void escapeStops_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::newRow("loading") << true;
        QTest::newRow("loaded") << false;
    }
    void escapeStops()
    {
        QFETCH(bool, loading);
        showWindow();
        show(m_a);
        auto *control = static_cast<FakeBrowserControl *>(m_window->ActiveWebFrame()->Web1());
        control->loading = loading;
        Probe::Action(m_window, u"aFocusTree"_s)->trigger();
        QTest::keyClick(Probe::Tree(m_window), Qt::Key_Escape);
        QCOMPARE(control->stopCount, loading ? 1 : 0);
    }

    // The page on screen takes the screen and Esc gives it back with the
    // panes and window state as they were; a page behind the visible one is
    // refused.
    void fullScreen_data()
    {
        QTest::addColumn<bool>("treeShown");
        QTest::addColumn<bool>("findBar");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("all panes") << true << false << false;
        QTest::newRow("tree hidden, find bar, maximised") << false << true << true;
    }
    void fullScreen()
    {
        QFETCH(bool, treeShown);
        QFETCH(bool, findBar);
        QFETCH(bool, maximized);
        showWindow();
        show(m_b);
        m_window->SetTreeVisible(treeShown);
        if (findBar)
            Probe::Action(m_window, u"aFind"_s)->trigger();
        if (maximized)
            m_window->setWindowState(Qt::WindowMaximized);
        const Qt::WindowStates state = m_window->windowState();
        auto *shown = static_cast<FakeBrowserControl *>(m_b->WebFrame()->Web1());

        // Park B's instance: a page behind may not take the screen.
        m_window->Keeper()->NewInstance(false);
        Q_EMIT shown->fullScreenRequested(true);
        QVERIFY(!m_window->InPageFullScreen());
        QCOMPARE(shown->fullScreenExits, 1);
        Probe::Tree(m_window)->SetCurrentNode(m_b);
        QTRY_COMPARE(m_window->CurrentNode(), m_b);

        Q_EMIT shown->fullScreenRequested(true);
        QVERIFY(m_window->InPageFullScreen());
        QVERIFY(m_window->windowState().testFlag(Qt::WindowFullScreen));
        QVERIFY(Probe::Child<QWidget>(m_window, u"panLeft"_s)->isHidden());
        QVERIFY(Probe::Child<QWidget>(m_window, u"panAddress"_s)->isHidden());
        QVERIFY(Probe::Child<QStatusBar>(m_window, u"StatusBar1"_s)->isHidden());
        QVERIFY(Probe::Child<TFindBar>(m_window, u"FindBar"_s)->isHidden());

        shown->setFocus();
        QTest::keyClick(shown, Qt::Key_Escape);
        QVERIFY(!m_window->InPageFullScreen());
        QCOMPARE(shown->fullScreenExits, 2);
        QCOMPARE(m_window->windowState(), state);
        QCOMPARE(Probe::Child<QWidget>(m_window, u"panLeft"_s)->isHidden(), !treeShown);
        QVERIFY(!Probe::Child<QWidget>(m_window, u"panAddress"_s)->isHidden());
        QVERIFY(!Probe::Child<QStatusBar>(m_window, u"StatusBar1"_s)->isHidden());
        QCOMPARE(Probe::Child<TFindBar>(m_window, u"FindBar"_s)->isHidden(), !findBar);
        QCOMPARE(m_window->TreeVisible(), treeShown);
    }

    // The save dialog's file type decides the format; the name gets the
    // type's suffix when it has none.
    void saveFormat_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("savedAs");
        QTest::addColumn<bool>("withFiles");
        QTest::newRow("archive") << 0 << u"page"_s << u"page.mhtml"_s << false;
        QTest::newRow("archive with suffix") << 0 << u"page.MHTML"_s << u"page.MHTML"_s << false;
        QTest::newRow("with files") << 1 << u"page"_s << u"page.html"_s << true;
        QTest::newRow("with files, .htm") << 1 << u"page.htm"_s << u"page.htm"_s << true;
    }
    void saveFormat()
    {
        QFETCH(int, filter);
        QFETCH(QString, name);
        QFETCH(QString, savedAs);
        QFETCH(bool, withFiles);
        show(m_a);
        auto *control = static_cast<FakeBrowserControl *>(m_window->ActiveWebFrame()->Web1());
        control->document = true;
        const QString dir = QDir::tempPath();
        AnswerDialogs([&](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            files->selectNameFilter(files->nameFilters().at(filter));
            files->selectFile(dir + u'/' + name);
            return int(QDialog::Accepted);
        });
        Probe::Action(m_window, u"aSavePage"_s)->trigger();
        QCOMPARE(control->saved.size(), 1);
        QCOMPARE(QFileInfo(control->saved.first().first).fileName(), savedAs);
        QCOMPARE(control->saved.first().second == TBrowserControl::SaveFormat::WithFiles, withFiles);
    }

private:
    TWebTreeNode *addNode(TWebTreeNode *parent, const QString &url)
    {
        return m_fx.Add(parent, url);
    }
    // Selects the node in the tree and waits until it is shown.
    void show(TWebTreeNode *node)
    {
        Probe::Tree(m_window)->SetCurrentNode(node);
        QTRY_COMPARE(m_window->CurrentNode(), node);
    }
    void showWindow()
    {
        QVERIFY(m_fx.ShowActive());
    }

    TWindowFixture m_fx;
    QPointer<TMainWin> m_window;
    TWebTreeNode *m_a = nullptr;
    TWebTreeNode *m_b = nullptr;
    TWebTreeNode *m_c = nullptr;
};

QTEST_MAIN(TestHabits)
#include "tst_habits.moc"
