// The first window with the kept tree: what one run leaves, the next run
// shows (tree, order, expansion, captions, icons, unread marks, selection,
// geometry, panes, the tree pane's width unless it makes no sense there); address arguments come after the restored roots; the
// start page only with an empty tree; a private start writes nothing; an
// unreadable store is moved aside with a message; a later start hands its
// addresses to this window and ends, or, when it gets no answer, ends with 1
// and a message instead of opening a window without the tree; SIGTERM,
// SIGINT, SIGHUP and the event loop's end close the window as the user does.

#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "shell/startup.h"
#include "store/instanceguard.h"
#include "store/sessionjournal.h"
#include "store/sessionstore.h"
#include "support/fakebrowsercontrol.h"
#include "support/windowprobe.h"
#include "tree/nodemodel.h"
#include "tree/webtreenode.h"
#include "web/sitedata.h"
#include "web/webframe.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestSessionStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void nextRunShowsTheSameTree();
    void treePaneWidthIsKept_data();
    void treePaneWidthIsKept();
    void addressArgumentsAfterRestoredRoots();
    void startPageOnlyWithEmptyTree();
    void instancesComeBackOnTheirNodes();
    void unreadableHistoryCostsOnlyItself();
    void privateStartWritesNothing();
    void siteDataOnlyWithTheTree();
    void unreadableStoreIsMovedAside();
    void laterStartHandsItsAddressesOver();
    void unansweredLaterStartOpensNoWindow();
    void lockOutlivesTheFirstWindow();
    void requestToEndClosesAsTheUserDoes_data();
    void requestToEndClosesAsTheUserDoes();

private:
    // Opens the first window as start-up does, and shows it.
    TMainWin *open(const QStringList &args = {});
    // Closes it as the user does; its last changes are written.
    void close();
    QString storePath() const { return m_dir->path() + u"/Vestaline/tree.sqlite"_s; }
    static QStringList startPageLoads();
    static FakeBrowserControl *webOf(TWebFrame *frame) { return static_cast<FakeBrowserControl *>(frame->Web1()); }
    // The instance rows of the store, as the next start reads them.
    QList<TInstanceRecord> storedInstances() const
    {
        TSessionStore store;
        TStoredSession stored;
        store.Open(storePath(), &stored);
        return stored.instances;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QPointer<TMainWin> m_window;
    // The lock of the tree, which the program holds until it ends.
    std::unique_ptr<TInstanceGuard> m_guard;
    QStringList m_errors;
};

void TestSessionStart::initTestCase()
{
    TWebFrame::ControlFactory = FakeBrowserControl::factory();
    QCoreApplication::setApplicationName(u"Vestaline"_s);
    TMainWin::ShowError = [this](QWidget *, const QString &text) { m_errors.append(text); };
    // As the program does once its engine runs.
    SaveOnQuitRequests();
}

void TestSessionStart::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The store lives in the data folder that XDG_DATA_HOME names.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->path()));
    m_errors.clear();
    SetSiteDataFolder({});
}

void TestSessionStart::cleanup()
{
    delete m_window;
    m_guard.reset();
}

TMainWin *TestSessionStart::open(const QStringList &args)
{
    FakeBrowserControl::all().clear();
    m_window = OpenFirstWindow(args, m_guard);
    if (m_window) {
        m_window->show();
        QCoreApplication::processEvents();
    }
    return m_window;
}

void TestSessionStart::close()
{
    m_window->close();
    delete m_window;
    // The process ends.
    m_guard.reset();
}

QStringList TestSessionStart::startPageLoads()
{
    QStringList loads;
    for (FakeBrowserControl *control : FakeBrowserControl::all()) {
        for (const QString &url : control->navigations) {
            if (url == TMainWin::StartPageAddress())
                loads.append(url);
        }
    }
    return loads;
}

void TestSessionStart::nextRunShowsTheSameTree()
{
    TMainWin *w = open();
    TNodeModel *nodes = w->Nodes();
    TWebTreeNode *a = nodes->AddNode(nullptr, u"http://a/"_s, u"A"_s, {});
    TWebTreeNode *a1 = nodes->AddNode(a, u"http://a/1"_s, u"A1"_s, {});
    TWebTreeNode *a2 = nodes->AddNode(a, u"http://a/2"_s, u"A2"_s, TNodeModel::StartUnread);
    TWebTreeNode *b = nodes->AddNode(nullptr, u"http://b/"_s, u"B"_s, {});
    nodes->AddNode(a1, u"http://a/1/x"_s, u"A1x"_s, {});
    nodes->SetCustomCaption(a2, u"My caption"_s);
    nodes->SetIconIndex(b, 12);
    nodes->SetExpanded(a, true);
    nodes->MoveNode(a1, b); // order: A (A2), B (A1 (A1x))
    // The user hides the status bar with its key (Alt+F11).
    Probe::Trigger(w, u"aViewStatus"_s);
    w->setGeometry(120, 80, 700, 500);
    Probe::Tree(w)->SetCurrentNode(a2);
    QTRY_COMPARE(w->CurrentNode(), a2);
    const QList<TNodeRecord> before = nodes->Records();
    const QByteArray geometry = w->saveGeometry();
    const quint64 current = a2->Id();
    close();
    QVERIFY(QFile::exists(storePath()));

    w = open();
    QCOMPARE(w->Nodes()->Records(), before);
    QVERIFY(Probe::Tree(w)->IsExpanded(w->Nodes()->NodeById(before.at(0).id)));
    QCOMPARE(w->saveGeometry(), geometry);
    QVERIFY(!w->StatusBarVisible());
    QVERIFY(w->TreeVisible());
    QCOMPARE(Probe::Tree(w)->CurrentNode()->Id(), current);
    // Only the current node's page loads.
    QTRY_VERIFY(w->CurrentNode());
    QCOMPARE(w->CurrentNode()->Id(), current);
    QStringList loaded;
    for (FakeBrowserControl *control : FakeBrowserControl::all())
        loaded += control->navigations;
    QCOMPARE(loaded, QStringList{ u"http://a/2"_s });
    QVERIFY(m_errors.isEmpty());
}

// The tree pane as the user left it comes back in the next run's window,
// the status bar's first panel beside it; a width that leaves the page too
// little there, or a record that is no splitter's, gives the pane the width
// of a new window.
void TestSessionStart::treePaneWidthIsKept_data()
{
    QTest::addColumn<QByteArray>("state"); // empty: the first run's own
    QTest::addColumn<int>("width");
    const auto splitterState = [](int tree) {
        QSplitter splitter;
        splitter.addWidget(new QWidget);
        splitter.addWidget(new QWidget);
        splitter.setSizes({ tree, 100 });
        return splitter.saveState();
    };
    QTest::newRow("resized") << QByteArray() << 240;
    QTest::newRow("wider than the window") << splitterState(900) << 161;
    QTest::newRow("leaves the page too little") << splitterState(600) << 161;
    QTest::newRow("not a splitter's") << QByteArray("\x00\x00\x00\xff junk", 9) << 161;
}

void TestSessionStart::treePaneWidthIsKept()
{
    QFETCH(QByteArray, state);
    QFETCH(int, width);
    TMainWin *w = open();
    w->setGeometry(120, 80, 700, 500);
    w->Nodes()->AddNode(nullptr, u"http://a/"_s, u"A"_s, {});
    auto *splitter = w->findChild<QSplitter *>(u"Splitter1"_s);
    // As a drag of the handle leaves it.
    splitter->setSizes({ 240, 457 });
    Q_EMIT splitter->splitterMoved(240, 1);
    close();
    if (!state.isEmpty()) {
        // The record as another run left it.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(storePath()).constData(), &db), SQLITE_OK);
        const auto done = qScopeGuard([db] { sqlite3_close(db); });
        sqlite3_stmt *stmt = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "UPDATE session SET splitter = ?1", -1, &stmt, nullptr),
                 SQLITE_OK);
        sqlite3_bind_blob(stmt, 1, state.constData(), int(state.size()), SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    }

    w = open();
    QCOMPARE(w->width(), 700);
    QTRY_COMPARE(w->findChild<QWidget *>(u"panLeft"_s)->width(), width);
    // A new window's: 161 and 162.
    QCOMPARE(w->findChild<QLabel *>(u"StatusPanel0"_s)->width(), state.isEmpty() ? width : 162);
    QVERIFY(m_errors.isEmpty());
}

void TestSessionStart::addressArgumentsAfterRestoredRoots()
{
    TMainWin *w = open({ u"http://a/"_s });
    w->Nodes()->AddNode(nullptr, u"http://b/"_s, u"B"_s, {});
    close();

    // http://b/ is a root already: it adds none, and it is what opens.
    w = open({ u"http://c/"_s, u"http://b/"_s, u"http://a/"_s });
    QStringList roots;
    for (int i = 0; i < w->Nodes()->RootCount(); ++i)
        roots.append(w->Nodes()->Root(i)->URL());
    QCOMPARE(roots, QStringList({ u"http://a/"_s, u"http://b/"_s, u"http://c/"_s }));
    QVERIFY(w->Nodes()->Root(2)->Unread());
    QTRY_VERIFY(w->CurrentNode());
    QCOMPARE(w->CurrentNode()->URL(), u"http://c/"_s);
}

void TestSessionStart::startPageOnlyWithEmptyTree()
{
    open();
    QCOMPARE(startPageLoads().size(), 1);
    m_window->Nodes()->AddNode(nullptr, u"http://a/"_s, u"A"_s, {});
    close();
    open();
    QTRY_VERIFY(m_window->CurrentNode());
    QVERIFY(startPageLoads().isEmpty());
}

void TestSessionStart::instancesComeBackOnTheirNodes()
{
    FakeBrowserControl::defaultSynchronous = true;
    const auto restore = qScopeGuard([] { FakeBrowserControl::defaultSynchronous = false; });
    TMainWin *w = open();
    TNodeModel *nodes = w->Nodes();
    TWebFrame *first = w->WebFrame();
    // One instance visits a, b and c: each page a node, the instance on c.
    for (const QString &url : { u"http://a/"_s, u"http://a/b"_s, u"http://a/c"_s })
        QVERIFY(webOf(first)->load(url));
    TWebTreeNode *c = w->CurrentNode();
    QCOMPARE(c->WebFrame(), first);
    // Written within the delay, not only at the end.
    QTRY_COMPARE_WITH_TIMEOUT(storedInstances(), QList<TInstanceRecord>({ { c->Id(), webOf(first)->saveHistory() } }),
                              5000);
    // A batch written while a navigation waits for its commit: the commit
    // is written too.
    QVERIFY(webOf(first)->beforeNavigate(u"http://a/c#part"_s));
    w->Journal()->Flush();
    webOf(first)->complete(u"http://a/c#part"_s);
    c = w->CurrentNode();
    QTRY_COMPARE_WITH_TIMEOUT(storedInstances(), QList<TInstanceRecord>({ { c->Id(), webOf(first)->saveHistory() } }),
                              5000);
    // A second instance, c's parked beside it; a saved history on a.
    Probe::Trigger(w, u"aNewBrowser"_s);
    TWebFrame *second = w->WebFrame();
    QVERIFY(webOf(second)->load(u"http://d/"_s));
    TWebTreeNode *d = w->CurrentNode();
    QCOMPARE(d->WebFrame(), second);
    TWebTreeNode *a = nodes->Root(0);
    TWebTreeNode *b = a->ChildNode(0);
    QCOMPARE(c->ParentNode()->ParentNode(), b);
    QByteArray saved;
    {
        QDataStream out(&saved, QIODevice::WriteOnly);
        out << QByteArray("fake history") << QStringList{ u"http://a/"_s } << u"http://a/"_s;
    }
    nodes->SetSavedHistory(a, saved);
    // Parked and scrolled without a navigation: the close takes it again.
    webOf(first)->history.append(u"http://a/c#scrolled"_s);
    const QByteArray firstHistory = webOf(first)->saveHistory();
    const QByteArray secondHistory = webOf(second)->saveHistory();
    const quint64 ids[] = { a->Id(), b->Id(), c->Id(), d->Id() };
    QCOMPARE(nodes->NodeCount(), 5);
    close();
    QCOMPARE(storedInstances(), QList<TInstanceRecord>({ { ids[0], saved }, { ids[2], firstHistory }, { ids[3], secondHistory } }));

    w = open();
    nodes = w->Nodes();
    // The current node opens its instance's history in the instance made
    // for it; the others keep theirs, and no instance is made for them.
    QTRY_VERIFY(w->CurrentNode());
    QCOMPARE(w->CurrentNode()->Id(), ids[3]);
    FakeBrowserControl *web = webOf(w->CurrentNode()->WebFrame());
    QCOMPARE(web->saveHistory(), secondHistory);
    QCOMPARE(web->navigations, QStringList());
    QCOMPARE(w->CurrentNode()->URL(), u"http://d/"_s);
    QCOMPARE(nodes->NodeCount(), 5);
    QCOMPARE(FakeBrowserControl::all().size(), 1);
    QCOMPARE(nodes->NodeById(ids[0])->SavedHistory(), saved);
    QCOMPARE(nodes->NodeById(ids[1])->SavedHistory(), QByteArray());
    QCOMPARE(nodes->NodeById(ids[2])->SavedHistory(), firstHistory);
    QCOMPARE(w->CurrentNode()->SavedHistory(), QByteArray());
    // Removing a branch removes its instances.
    nodes->RemoveNode(nodes->NodeById(ids[1]));
    close();
    QCOMPARE(storedInstances(), QList<TInstanceRecord>({ { ids[0], saved }, { ids[3], secondHistory } }));
    QVERIFY(m_errors.isEmpty());
}

void TestSessionStart::unreadableHistoryCostsOnlyItself()
{
    FakeBrowserControl::defaultSynchronous = true;
    const auto restore = qScopeGuard([] { FakeBrowserControl::defaultSynchronous = false; });
    TMainWin *w = open();
    FakeBrowserControl *first = webOf(w->WebFrame());
    QVERIFY(first->load(u"http://a/"_s));
    QVERIFY(first->load(u"http://b/"_s));
    const quint64 current = w->CurrentNode()->Id();
    QVERIFY(w->CurrentNode()->ParentNode());
    close();
    QCOMPARE(storedInstances().size(), 1);
    // A history that no engine reads back, as another version may leave.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(storePath()).constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, "UPDATE instance SET history = x'00ff'", nullptr, nullptr, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_changes(db), 1);
    sqlite3_close(db);

    w = open();
    QTRY_VERIFY(w->CurrentNode());
    QCOMPARE(w->CurrentNode()->Id(), current);
    // The node opens its address; the tree and the store go on.
    FakeBrowserControl *web = webOf(w->CurrentNode()->WebFrame());
    QCOMPARE(web->navigations, QStringList{ u"http://b/"_s });
    QCOMPARE(w->CurrentNode()->URL(), u"http://b/"_s);
    QCOMPARE(w->Nodes()->NodeCount(), 2);
    const QByteArray fresh = web->saveHistory();
    close();
    QCOMPARE(storedInstances(), QList<TInstanceRecord>({ { current, fresh } }));
    QVERIFY(m_errors.isEmpty());
}

void TestSessionStart::privateStartWritesNothing()
{
    for (const QString &option : { u"/private"_s, u"/p"_s }) {
        TMainWin *w = open({ option, u"http://a/"_s });
        QCOMPARE(w->Nodes()->RootCount(), 1);
        QVERIFY(!w->findChild<QLabel *>(u"StatusPrivate"_s)->isHidden());
        w->Nodes()->AddNode(nullptr, u"http://b/"_s, u"B"_s, {});
        // Nor the history of an instance on a node.
        QTRY_VERIFY(w->CurrentNode());
        webOf(w->CurrentNode()->WebFrame())->complete(u"http://a/"_s);
        close();
        // Not even the data folder.
        QVERIFY(QDir(m_dir->path()).isEmpty());
    }
    // A private start leaves an existing store alone.
    open({ u"http://a/"_s });
    close();
    const QByteArray stored = [this] {
        QFile f(storePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    open({ u"/p"_s });
    QCOMPARE(m_window->Nodes()->RootCount(), 0);
    m_window->Nodes()->AddNode(nullptr, u"http://b/"_s, u"B"_s, {});
    close();
    QFile f(storePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), stored);
}

void TestSessionStart::siteDataOnlyWithTheTree()
{
    // The start that holds the tree keeps the sites' data beside it.
    open({ u"x://a/"_s });
    QCOMPARE(SiteDataFolder(), SiteDataFolderIn(QFileInfo(storePath()).absolutePath()));
    close();
    // Private and "/full" starts hold no tree and keep nothing.
    for (const QString &option : { u"/private"_s, u"/full"_s }) {
        SetSiteDataFolder({});
        open({ option, u"x://a/"_s });
        QCOMPARE(SiteDataFolder(), QString());
        close();
    }
}

void TestSessionStart::unreadableStoreIsMovedAside()
{
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    {
        QFile f(storePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is no database at all, but it is someone's file");
    }
    TMainWin *w = open({ u"http://a/"_s });
    QTRY_COMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().contains(u"moved to"_s), qPrintable(m_errors.first()));
    const QStringList aside = QDir(QFileInfo(storePath()).absolutePath())
                                      .entryList({ u"tree.sqlite.unreadable-*"_s });
    QCOMPARE(aside.size(), 1);
    QVERIFY(m_errors.first().contains(aside.first()));
    QCOMPARE(w->Nodes()->RootCount(), 1);
    close();
    // The new store works.
    open();
    QCOMPARE(m_window->Nodes()->RootCount(), 1);
    QCOMPARE(m_errors.size(), 1);
}

void TestSessionStart::laterStartHandsItsAddressesOver()
{
    TMainWin *w = open({ u"http://a/"_s });
    // The real program, started again on the same data folder.
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QCoreApplication::applicationDirPath() + u"/../vestaline"_s,
                 { u"http://b/"_s, u"http://a/"_s, u"http://c/"_s });
    QVERIFY(second.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(w->Nodes()->RootCount(), 3, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(w->Nodes()->Root(1)->URL(), u"http://b/"_s);
    QCOMPARE(w->Nodes()->Root(2)->URL(), u"http://c/"_s);
    QVERIFY(w->Nodes()->Root(1)->Unread());
    QVERIFY(w->Nodes()->Root(2)->Unread());
}

void TestSessionStart::unansweredLaterStartOpensNoWindow()
{
    // A holder of the lock that never answers, as a hung Vestaline.
    const QString dataDir = QFileInfo(storePath()).absolutePath();
    QVERIFY(QDir().mkpath(dataDir));
    const int held = ::open(QFile::encodeName(dataDir + u"/tree.lock"_s).constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(held >= 0);
    const auto release = qScopeGuard([held] { ::close(held); });
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
    const int wait = TInstanceGuard::AnswerWaitMs;
    TInstanceGuard::AnswerWaitMs = 500;
    const auto restore = qScopeGuard([wait] { TInstanceGuard::AnswerWaitMs = wait; });

    int exitCode = 0;
    m_window = OpenFirstWindow({ u"x://a/"_s }, m_guard, &exitCode);
    QVERIFY(!m_window);
    QCOMPARE(exitCode, 1);
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().contains(u"does not answer"_s), qPrintable(m_errors.first()));
    QVERIFY(!QFile::exists(storePath()));
}

// The lock is the process's, not its first window's: a satellite window keeps
// the process up, and the engine with it on the sites' data, after the first
// window has closed. A later start finds the lock held and hands its
// addresses over; they open in a new window with the kept tree, which takes
// the next hand-offs too.
void TestSessionStart::lockOutlivesTheFirstWindow()
{
    TMainWin *first = open({ u"http://a/"_s });
    QPointer<TMainWin> satellite = new TMainWin;
    satellite->MakeSatellite(true);
    satellite->show();
    first->close();
    QTRY_VERIFY(!m_window);
    const auto closeAll = qScopeGuard([] {
        QList<QPointer<TMainWin>> windows;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<TMainWin *>(widget))
                windows.append(window);
        }
        for (const QPointer<TMainWin> &window : windows)
            delete window.data();
    });

    const QString dataDir = QFileInfo(storePath()).absolutePath();
    const int lock = ::open(QFile::encodeName(dataDir + u"/tree.lock"_s).constData(), O_RDWR);
    QVERIFY(lock >= 0);
    const auto closeLock = qScopeGuard([lock] { ::close(lock); });
    QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), -1);
    QCOMPARE(errno, EWOULDBLOCK);

    const auto handOff = [&dataDir](const QString &address) {
        QLocalSocket socket;
        socket.connectToServer(TInstanceGuard::ServerName(dataDir));
        if (!socket.waitForConnected(5000))
            return QByteArray("(no one listens)");
        socket.write(TInstanceGuard::EncodeHandOff({ address }));
        socket.flush();
        QTest::qWaitFor([&socket] { return socket.bytesAvailable() > 0; }, 10000);
        return socket.readAll();
    };
    const auto treeWindows = [] {
        QList<TMainWin *> windows;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<TMainWin *>(widget);
            if (window && window->isVisible() && window->Journal())
                windows.append(window);
        }
        return windows;
    };
    QCOMPARE(treeWindows().size(), 0);
    QCOMPARE(handOff(u"http://b/"_s), QByteArray("1"));
    QCOMPARE(treeWindows().size(), 1);
    TMainWin *again = treeWindows().first();
    QVERIFY(again != satellite);
    QCOMPARE(again->Nodes()->RootCount(), 2);
    QCOMPARE(again->Nodes()->Root(0)->URL(), u"http://a/"_s);
    QCOMPARE(again->Nodes()->Root(1)->URL(), u"http://b/"_s);
    QVERIFY(again->Nodes()->Root(1)->Unread());
    // The first address handed over opens, as at a start.
    QTRY_VERIFY(again->CurrentNode());
    QCOMPARE(again->CurrentNode()->URL(), u"http://b/"_s);

    QCOMPARE(handOff(u"http://c/"_s), QByteArray("1"));
    QCOMPARE(treeWindows(), QList<TMainWin *>{ again });
    QCOMPARE(again->Nodes()->RootCount(), 3);
    QVERIFY(satellite);
    QCOMPARE(satellite->Nodes()->RootCount(), 0);
}

void TestSessionStart::requestToEndClosesAsTheUserDoes_data()
{
    QTest::addColumn<int>("signal"); // 0: the event loop is told to end, windows open
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("exit") << 0;
}

void TestSessionStart::requestToEndClosesAsTheUserDoes()
{
    QFETCH(int, signal);
    FakeBrowserControl::defaultSynchronous = true;
    const auto restore = qScopeGuard([] { FakeBrowserControl::defaultSynchronous = false; });
    TMainWin *w = open();
    FakeBrowserControl *web = webOf(w->WebFrame());
    QVERIFY(web->load(u"x://a/"_s));
    TWebTreeNode *node = w->CurrentNode();
    const quint64 id = node->Id();
    w->Nodes()->SetCustomCaption(node, u"Renamed"_s);
    // Scrolled: no navigation, only a close takes the history again.
    web->history.append(u"x://a/#scrolled"_s);
    const QByteArray history = web->saveHistory();

    if (signal) {
        QCOMPARE(std::raise(signal), 0);
        QTRY_VERIFY(m_window.isNull());
    } else {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        QVERIFY(m_window.isNull());
    }
    TSessionStore store;
    TStoredSession stored;
    store.Open(storePath(), &stored);
    QCOMPARE(stored.instances, QList<TInstanceRecord>({ { id, history } }));
    QCOMPARE(stored.nodes.size(), 1);
    QCOMPARE(stored.nodes.first().id, id);
    QCOMPARE(stored.nodes.first().customCaption, u"Renamed"_s);
}

QTEST_MAIN(TestSessionStart)
#include "tst_sessionstart.moc"
