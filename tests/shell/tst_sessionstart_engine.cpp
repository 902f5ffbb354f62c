// The kept tree on the real engine: a window closed with three pages visited
// in one instance comes back, in the next window on the same store, with that
// instance's back list and scroll position on its node. The program itself,
// sent SIGTERM right after a change, ends as a close does and keeps it.

#include "shell/mainwin.h"
#include "shell/startup.h"
#include "store/instanceguard.h"
#include "store/sessionstore.h"
#include "support/enginetestmain.h"
#include "support/testhttpserver.h"
#include "support/windowprobe.h"
#include "tree/nodemodel.h"
#include "tree/webtreenode.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/webframe.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWebEngineHistory>
#include <QWebEnginePage>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {
constexpr int Timeout = 30000;

QWebEnginePage *pageOf(TWebFrame *frame)
{
    return static_cast<TRestrictedWebBrowser *>(frame->Web1())->page();
}

QByteArray page(const char *title, const char *next)
{
    return QByteArray("<html><head><title>") + title + "</title></head><body style='height:6000px'>"
            + "<a id=next href='" + next + "'>next</a></body></html>";
}
} // namespace

class TestSessionStartEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(u"Vestaline"_s);
        TMainWin::ShowError = [](QWidget *, const QString &text) { qWarning("%s", qPrintable(text)); };
    }

    void nextWindowBringsBackListAndScroll()
    {
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
        TestHttpServer server;
        server.setPage(u"/one"_s, page("One", "/two"));
        server.setPage(u"/two"_s, page("Two", "/three"));
        server.setPage(u"/three"_s, page("Three", "/one"));
        const QString three = server.url(u"/three"_s).toString();

        std::unique_ptr<TInstanceGuard> guard;
        QPointer<TMainWin> w = OpenFirstWindow({}, guard);
        QVERIFY(w);
        w->resize(900, 600);
        w->show();
        Probe::AddressBar(w)->setPlainText(server.url(u"/one"_s).toString());
        QVERIFY(Probe::PressEnter(w));
        QTRY_VERIFY_WITH_TIMEOUT(w->CurrentNode() && w->CurrentNode()->Caption() == u"One"_s, Timeout);
        for (const QString title : { u"Two"_s, u"Three"_s }) {
            pageOf(w->CurrentNode()->WebFrame())->runJavaScript(u"document.getElementById('next').click()"_s);
            QTRY_VERIFY_WITH_TIMEOUT(w->CurrentNode()->Caption() == title, Timeout);
        }
        QWebEnginePage *before = pageOf(w->CurrentNode()->WebFrame());
        QTRY_COMPARE_WITH_TIMEOUT(before->url().toString(), three, Timeout);
        const int entries = before->history()->count();
        QVERIFY(entries >= 3);
        TBrowserControl *control = w->CurrentNode()->WebFrame()->Web1();
        const QByteArray unscrolled = control->saveHistory();
        before->runJavaScript(u"window.scrollTo(0, 1500)"_s);
        QTRY_VERIFY_WITH_TIMEOUT(PageScrollY(before) > 1000, Timeout);
        // The renderer hands the scroll to the history a moment later; the
        // close takes it without a navigation.
        QTRY_VERIFY_WITH_TIMEOUT(control->saveHistory() != unscrolled, Timeout);
        const quint64 threeId = w->CurrentNode()->Id();
        w->close();
        delete w;

        w = OpenFirstWindow({}, guard);
        QVERIFY(w);
        w->resize(900, 600);
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(w->CurrentNode(), Timeout);
        TWebTreeNode *node = w->CurrentNode();
        QCOMPARE(node->Id(), threeId);
        TWebFrame *frame = node->WebFrame();
        QWebEnginePage *after = pageOf(frame);
        QTRY_COMPARE_WITH_TIMEOUT(after->url().toString(), three, Timeout);
        // The restored entry's start was let through unrecorded: the next
        // navigation of the page is the page's own again.
        QTRY_VERIFY_WITH_TIMEOUT(!frame->HistoryJumpPending && !frame->Leaving(), Timeout);
        QCOMPARE(after->history()->count(), entries);
        QVERIFY(after->history()->canGoBack());
        QTRY_VERIFY_WITH_TIMEOUT(PageScrollY(after) > 1000, Timeout);
        // The restored page is the node's: no node was made for it.
        QCOMPARE(w->Nodes()->NodeCount(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(w->windowTitle(), u"Three"_s, Timeout);

        // Back goes to the parent node through the restored history: the
        // list keeps its length and its current entry moves back.
        Probe::Trigger(w, u"aBack"_s);
        QTRY_COMPARE_WITH_TIMEOUT(after->url(), server.url(u"/two"_s), Timeout);
        QCOMPARE(w->CurrentNode(), node->ParentNode());
        QCOMPARE(w->CurrentNode()->WebFrame(), frame);
        QCOMPARE(after->history()->count(), entries);
        QCOMPARE(after->history()->currentItemIndex(), entries - 2);
        QCOMPARE(w->Nodes()->NodeCount(), 3);
        delete w;
    }

    void programEndsOnSigtermAsACloseDoes()
    {
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
        const QString storePath = TSessionStore::DefaultPath();
        const QString lockPath = QFileInfo(storePath).absolutePath() + u"/tree.lock"_s;
        TestHttpServer server;
        server.setPage(u"/kept"_s, page("Kept", "/kept"));
        const QString kept = server.url(u"/kept"_s).toString();

        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QCoreApplication::applicationDirPath() + u"/../vestaline"_s, QStringList());
        QVERIFY(program.waitForStarted());
        const auto stop = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        // Once it holds the store, a later start's address goes to it; the
        // answer comes once the address is in its window, and SIGTERM right
        // after, well within the journal's delay.
        const auto holder = [&lockPath] {
            QFile lock(lockPath);
            return lock.open(QIODevice::ReadOnly) ? lock.readLine().trimmed().toLongLong() : 0;
        };
        QTRY_COMPARE_WITH_TIMEOUT(holder(), program.processId(), Timeout);
        TInstanceGuard later;
        QString error;
        QCOMPARE(later.Claim(QFileInfo(storePath).absolutePath(), { kept }, &error), TInstanceGuard::HandedOff);
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);

        QVERIFY(program.waitForFinished(Timeout));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!QFile::exists(lockPath));
        TSessionStore store;
        TStoredSession stored;
        store.Open(storePath, &stored);
        QStringList urls;
        for (const TNodeRecord &node : stored.nodes)
            urls.append(node.url);
        QVERIFY2(urls.contains(kept), qPrintable(urls.join(u' ')));
    }
};

VL_ENGINE_TEST_MAIN(TestSessionStartEngine)
#include "tst_sessionstart_engine.moc"
