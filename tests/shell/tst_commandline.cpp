// Command-line options and address arguments applied to the first window.

#include "shell/addressinput.h"
#include "shell/commandline.h"
#include "shell/instancekeeper.h"
#include "shell/mainwin.h"
#include "store/sessionstore.h"
#include "support/windowfixture.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// All three pane bits together. Tests compare this with SessionState().panes, the kept layout,
// which can differ from what the window shows at the moment.
constexpr int AllPanes = TSessionState::TreePane | TSessionState::AddressPane | TSessionState::StatusPane;
}

// Makes the optional option usable as a test data column, since addColumn and QFETCH pass values
// through Qt's meta type system. The macro specialises a Qt template, so it has to stand at global
// scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<TOption>)

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls these three by name: initTestCase once before the tests, init and cleanup
    // around every test and every data row. Renaming one turns it into an ordinary test.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot ending in "_data" with the test of the same name and runs that test
    // once per row. The names have to stay in step.
    void parseOption_data();
    void parseOption();
    void apply_data();
    void apply();
    void windowState_data();
    void windowState();
    void keptLayout();
    void nonSilent_data();
    void nonSilent();
    void searchTemplate_data();
    void searchTemplate();
    void privateStart();
    void liveBudget_data();
    void liveBudget();
    void skippedArgumentsAreNamed_data();
    void skippedArgumentsAreNamed();

private:
    TWindowFixture m_fx;
    // Set by init() for the running row. As a QPointer it turns null when the window is destroyed,
    // so it does not dangle between rows.
    QPointer<TMainWin> m_window;
    // Serves as the current folder for the whole run and is deleted together with the test object.
    QTemporaryDir m_folder;
};

void TestCommandLine::initTestCase()
{
    // Has to come before init() opens the first window: apply() casts the browser control to
    // FakeBrowserControl and reads its recorded navigations.
    TWindowFixture::UseFakeControl();
    // A relative path names a file only where there is one.
    QVERIFY(m_folder.isValid());
    // From here on relative paths resolve inside the temporary folder. This slot runs before the
    // data functions, so QDir::currentPath() in their rows already gives this folder.
    QVERIFY(QDir::setCurrent(m_folder.path()));
    QVERIFY(QDir().mkdir(u"notes"_s));
    QFile page(u"notes/a.html"_s);
    // Opening for writing is enough to create the file. It stays empty, because the address rows
    // need it to exist and never read it.
    QVERIFY(page.open(QIODevice::WriteOnly));
}

void TestCommandLine::init()
{
    // The flag is static and outlives a window, so it is set before the window opens. Otherwise a
    // /nonsilent row could colour the next one.
    TWebFrame::BrowserSilent = true;
    m_window = m_fx.Open(QSize());
}

void TestCommandLine::cleanup()
{
    // Runs after a failed row too, so the window is closed and the flag restored even when a check
    // returned early.
    m_fx.Close();
    TWebFrame::BrowserSilent = true;
}

void TestCommandLine::parseOption_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<std::optional<TOption>>("option");

    // The argument doubles as the row name, so a failure shows which spelling broke. Both a plain
    // TOption and std::nullopt convert to the optional parameter.
    auto row = [](const QString &arg, std::optional<TOption> option) {
        QTest::newRow(qPrintable(arg)) << arg << option;
    };
    row(u"/full"_s, TOption::Full);
    row(u"/f"_s, TOption::Full);
    row(u"/FULL"_s, TOption::Full);
    row(u"/hidetreeview"_s, TOption::HideTreeView);
    row(u"/T"_s, TOption::HideTreeView);
    row(u"/HideAddressBar"_s, TOption::HideAddressBar);
    row(u"/a"_s, TOption::HideAddressBar);
    row(u"/hidestatusbar"_s, TOption::HideStatusBar);
    row(u"/s"_s, TOption::HideStatusBar);
    row(u"/Maximize"_s, TOption::Maximize);
    row(u"/m"_s, TOption::Maximize);
    row(u"/minimize"_s, TOption::Minimize);
    row(u"/N"_s, TOption::Minimize);
    row(u"/nonsilent"_s, TOption::NonSilent);
    row(u"/v"_s, TOption::NonSilent);
    // Options with a value are recognised by the part up to the colon, in any case. The value is
    // not judged here: "/search:" and "/live:x" still parse, and searchTemplate() and liveBudget()
    // show what becomes of such values.
    row(u"/search:http://127.0.0.1/?q=%s"_s, TOption::Search);
    row(u"/SEARCH:x"_s, TOption::Search);
    row(u"/search:"_s, TOption::Search);
    row(u"/private"_s, TOption::Private);
    row(u"/P"_s, TOption::Private);
    row(u"/NoText"_s, TOption::NoText);
    row(u"/live:4"_s, TOption::Live);
    row(u"/LIVE:x"_s, TOption::Live);

    // No prefixes, other forms or surrounding text.
    row(u"/fu"_s, std::nullopt);
    row(u"--full"_s, std::nullopt);
    row(u"-full"_s, std::nullopt);
    row(u"full"_s, std::nullopt);
    row(u"/fullscreen"_s, std::nullopt);
    row(u"/full "_s, std::nullopt);
    row(u"/help"_s, std::nullopt);
    row(u"/search"_s, std::nullopt);
    row(u"/priv"_s, std::nullopt);
    row(u"/live"_s, std::nullopt);
    row(QString(), std::nullopt);
    // Only A to Z are lowered: other letters are never folded onto an option.
    row(u"/FÜLL"_s, std::nullopt);
    row(u"/\uFF26"_s, std::nullopt); // fullwidth F
}

void TestCommandLine::parseOption()
{
    QFETCH(QString, arg);
    QFETCH(std::optional<TOption>, option);

    QCOMPARE(ParseOption(arg), option);
}

// Each row holds the arguments, the expected return value of ApplyCommandLine, the three pane
// states and the resulting root nodes. The return value is false exactly in the rows that contain
// a form of /full.
void TestCommandLine::apply_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("startPage");
    QTest::addColumn<bool>("tree");
    QTest::addColumn<bool>("addressBar");
    QTest::addColumn<bool>("statusBar");
    // Root nodes as "caption|address".
    QTest::addColumn<QStringList>("roots");

    const QStringList none;
    QTest::newRow("no arguments") << none << true << true << true << true << none;
    for (const QString &full : {u"/full"_s, u"/FULL"_s, u"/Full"_s, u"/f"_s, u"/F"_s})
        QTest::newRow(qPrintable(full)) << QStringList{full} << false << false << false << false << none;

    QTest::newRow("/t") << QStringList{u"/t"_s} << true << false << true << true << none;
    QTest::newRow("/a") << QStringList{u"/a"_s} << true << true << false << true << none;
    QTest::newRow("/s") << QStringList{u"/s"_s} << true << true << true << false << none;
    QTest::newRow("all three long forms")
        << QStringList{u"/hidetreeview"_s, u"/hideaddressbar"_s, u"/hidestatusbar"_s} << true << false << false
        << false << none;
    // This row and the next give the same layout in either order. If /hideaddressbar toggled the
    // bar instead of hiding it, the second order would bring it back.
    QTest::newRow("/hideaddressbar before /full")
        << QStringList{u"/hideaddressbar"_s, u"/full"_s} << false << false << false << false << none;
    QTest::newRow("/hideaddressbar after /full")
        << QStringList{u"/full"_s, u"/hideaddressbar"_s} << false << false << false << false << none;

    // Everything else is an address: an unread root node, captioned with its
    // last segment. A path names a file, from the current folder when it is
    // relative; a bare host name a web page. The node keeps it encoded.
    const QString here = QUrl::fromLocalFile(QDir::currentPath()).toString(QUrl::FullyEncoded);
    // Pairs of argument and expected "caption|address". "notes/a.html" exists below the current
    // folder, so it becomes a file address with the caption "/a.html"; "example.org" has no such
    // file and becomes http. For "/FÜLL" the caption keeps the letter while the address holds
    // %C3%9C.
    const QList<std::pair<QString, QString>> addresses = {
        {u"/fu"_s, u"/fu|file:///fu"_s},
        {u"notes/a.html"_s, u"/a.html|"_s + here + u"/notes/a.html"_s},
        {u"/fullscreen"_s, u"/fullscreen|file:///fullscreen"_s},
        {u"/help"_s, u"/help|file:///help"_s},
        {u"/FÜLL"_s, u"/FÜLL|file:///F%C3%9CLL"_s},
        {u"/full "_s, u"/full|file:///full"_s},
        {u"example.org"_s, u"/example.org|http://example.org"_s},
    };
    // An address by itself leaves the return value true and all panes shown. The prefix keeps
    // these row names apart from the option rows.
    for (const auto &[arg, node] : addresses) {
        QTest::newRow(qPrintable(u"address "_s + arg))
            << QStringList{arg} << true << true << true << true << QStringList{node};
    }
    // Addresses that load no document become no node; neither do misspelt
    // options, which name no page.
    QTest::newRow("misspelt options")
        << QStringList{u"--full"_s, u"-full"_s} << true << true << true << true << QStringList{};
    // A refused argument does not end the scan: the http address after three refused ones still
    // becomes a root.
    QTest::newRow("script and data addresses")
        << QStringList{u"javascript:alert(1)"_s, u"data:text/html,<b>x"_s, u"chrome://settings"_s, u"http://h/ok"_s}
        << true << true << true << true << QStringList{u"/ok|http://h/ok"_s};
    // Roots follow the argument order, not the alphabet: "two" stays ahead of "one". A trailing
    // slash belongs to the last segment, hence the caption "/one/".
    QTest::newRow("two addresses in order")
        << QStringList{u"http://h/dir/two.html"_s, u"http://h/one/"_s} << true << true << true << true
        << QStringList{u"/two.html|http://h/dir/two.html"_s, u"/one/|http://h/one/"_s};
    // Repeating an address adds no second root. With a query the caption is the query alone,
    // "?q=1". The next row shows that paths differing in case do not count as repeats.
    QTest::newRow("the same address twice")
        << QStringList{u"http://h/p?q=1"_s, u"http://h/p?q=1"_s} << true << true << true << true
        << QStringList{u"?q=1|http://h/p?q=1"_s};
    // Scheme and host are kept as the engine loads them, in lower case.
    QTest::newRow("address case is kept")
        << QStringList{u"HTTP://H/Page"_s, u"http://h/page"_s} << true << true << true << true
        << QStringList{u"/Page|http://h/Page"_s, u"/page|http://h/page"_s};
    // The address becomes an unread root here as well. It is not loaded into the instance that
    // /full prepares, which apply() checks through the empty navigation list.
    QTest::newRow("/full then an address")
        << QStringList{u"/full"_s, u"http://h/a"_s} << false << false << false << false
        << QStringList{u"/a|http://h/a"_s};
}

void TestCommandLine::apply()
{
    QFETCH(QStringList, args);
    QFETCH(bool, startPage);
    QFETCH(bool, tree);
    QFETCH(bool, addressBar);
    QFETCH(bool, statusBar);
    QFETCH(QStringList, roots);

    TMainWin &w = *m_window;
    QCOMPARE(ApplyCommandLine(w, args), startPage);
    QCOMPARE(w.TreeVisible(), tree);
    QCOMPARE(w.AddressBarVisible(), addressBar);
    QCOMPARE(w.StatusBarVisible(), statusBar);
    // Checks the widgets as well as the window's own answers. isHidden() reports an explicit hide,
    // so the result does not depend on whether the parent window is on screen.
    QCOMPARE(Probe::Child<QWidget>(&w, u"panLeft"_s)->isHidden(), !tree);
    QCOMPARE(Probe::Child<QWidget>(&w, u"panAddress"_s)->isHidden(), !addressBar);
    QCOMPARE(Probe::Child<QStatusBar>(&w, u"StatusBar1"_s)->isHidden(), !statusBar);

    QStringList shown;
    // Rebuilds the tree's roots in the "caption|address" form of the data rows. Unread and without
    // children means that adding a node has not loaded its page.
    for (int i = 0; i < w.Nodes()->RootCount(); ++i) {
        auto *node = static_cast<TWebTreeNode *>(w.Nodes()->Root(i));
        QVERIFY(node->Unread());
        QCOMPARE(node->ChildCount(), 0);
        shown << node->Caption() + u'|' + node->URL();
    }
    QCOMPARE(shown, roots);
    // Adding nodes from the command line must not select one of them.
    QCOMPARE(w.CurrentNode(), nullptr);
    // The layout options are for this start: the panes kept for the next
    // one stay the user's.
    QCOMPARE(w.SessionState().panes, AllPanes);

    // "/full" prepares an own instance without a page; nothing else makes one.
    if (startPage) {
        QCOMPARE(w.WebFrame(), nullptr);
    } else {
        QVERIFY(w.WebFrame());
        // The cast yields null when the control is not the fake one, so it is checked before the
        // navigation list is read.
        auto *control = qobject_cast<FakeBrowserControl *>(w.WebFrame()->Web1());
        QVERIFY(control);
        QVERIFY(control->navigations.isEmpty());
    }
}

void TestCommandLine::windowState_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Qt::WindowStates>("state");

    QTest::newRow("none") << QStringList() << Qt::WindowStates(Qt::WindowNoState);
    QTest::newRow("/m") << QStringList{u"/m"_s} << Qt::WindowStates(Qt::WindowMaximized);
    QTest::newRow("/N") << QStringList{u"/N"_s} << Qt::WindowStates(Qt::WindowMinimized);
    // The later option replaces the earlier one. Window states are combinable flags, so the
    // comparison would fail if both bits were set.
    QTest::newRow("/minimize then /maximize")
        << QStringList{u"/minimize"_s, u"/maximize"_s} << Qt::WindowStates(Qt::WindowMaximized);
    QTest::newRow("/maximize then /minimize")
        << QStringList{u"/maximize"_s, u"/minimize"_s} << Qt::WindowStates(Qt::WindowMinimized);
}

void TestCommandLine::windowState()
{
    QFETCH(QStringList, args);
    QFETCH(Qt::WindowStates, state);

    ApplyCommandLine(*m_window, args);
    QCOMPARE(m_window->windowState(), state);
    // The kept state stays normal even when the window is maximised or minimised for this start.
    // The cast gives both sides of QCOMPARE the same type.
    QCOMPARE(m_window->SessionState().windowState, int(Qt::WindowNoState));
}

// The view keys set the layout kept for the next start, pane by pane, also
// after the command line hid a pane for this one.
void TestCommandLine::keptLayout()
{
    TMainWin &w = *m_window;
    // Hides tree and status bar for this start while all three bits stay kept. The first key then
    // hides the address bar and clears its bit alone, leaving tree and status kept although
    // neither is showing.
    ApplyCommandLine(w, { u"/t"_s, u"/s"_s });
    Probe::Action(&w, u"aViewAddress"_s)->trigger();
    QVERIFY(!w.AddressBarVisible());
    QCOMPARE(w.SessionState().panes, int(TSessionState::TreePane | TSessionState::StatusPane));
    // The key stores the pane's new visibility and does not flip the bit. The tree was hidden but
    // still kept, so showing it leaves the bits unchanged, whereas a flip would have cleared them.
    // The second press hides the tree and drops its bit.
    Probe::Action(&w, u"aViewTree"_s)->trigger();
    QVERIFY(w.TreeVisible());
    QCOMPARE(w.SessionState().panes, int(TSessionState::TreePane | TSessionState::StatusPane));
    Probe::Action(&w, u"aViewTree"_s)->trigger();
    QCOMPARE(w.SessionState().panes, int(TSessionState::StatusPane));
    // All three panes are hidden by now, two by keys and the status bar by /s. Full view shows
    // them all and keeps them all.
    Probe::Action(&w, u"aFullView"_s)->trigger();
    QVERIFY(w.TreeVisible() && w.AddressBarVisible() && w.StatusBarVisible());
    QCOMPARE(w.SessionState().panes, AllPanes);
}

void TestCommandLine::nonSilent_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("browserSilent");
    QTest::addColumn<bool>("fullInstanceSilent");

    QTest::newRow("/nonsilent") << QStringList{u"/nonsilent"_s} << false << false;
    QTest::newRow("/V") << QStringList{u"/V"_s} << false << false;
    // The instance of "/full" copies the flag as it is at that moment.
    QTest::newRow("/nonsilent before /full") << QStringList{u"/nonsilent"_s, u"/full"_s} << false << false;
    // Arguments take effect in order: /full creates its instance while the flag is still true,
    // then /nonsilent clears the flag. The static ends false and the existing instance stays
    // silent.
    QTest::newRow("/nonsilent after /full") << QStringList{u"/full"_s, u"/nonsilent"_s} << false << true;
    QTest::newRow("/full alone") << QStringList{u"/full"_s} << true << true;
}

void TestCommandLine::nonSilent()
{
    QFETCH(QStringList, args);
    QFETCH(bool, browserSilent);
    QFETCH(bool, fullInstanceSilent);

    ApplyCommandLine(*m_window, args);
    QCOMPARE(TWebFrame::BrowserSilent, browserSilent);
    // Without an instance there is no control to ask. The other branch makes sure that this
    // happens just in rows without /full, so a missing instance cannot pass unnoticed.
    if (TWebFrame *frame = m_window->WebFrame())
        QCOMPARE(frame->Web1()->silent(), fullInstanceSilent);
    else
        QVERIFY(!args.contains(u"/full"_s));
}


void TestCommandLine::searchTemplate_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("searchTemplate");
    const QString ddg = QString::fromUtf16(DefaultSearchTemplate);
    QTest::newRow("default") << QStringList() << ddg;
    // The option name matches in any case, but the value is taken as typed: "/Search:" is accepted
    // and "Find?Q=%s" keeps its capitals.
    QTest::newRow("template keeps its case") << QStringList{u"/Search:http://127.0.0.1/Find?Q=%s"_s}
                                             << u"http://127.0.0.1/Find?Q=%s"_s;
    QTest::newRow("empty template keeps the default") << QStringList{u"/search:"_s} << ddg;
    QTest::newRow("the later wins") << QStringList{u"/search:http://a/%s"_s, u"/search:http://b/%s"_s}
                                    << u"http://b/%s"_s;
}

void TestCommandLine::searchTemplate()
{
    QFETCH(QStringList, args);
    QFETCH(QString, searchTemplate);
    // The template is static and shared by all rows, so it is set to the default before the
    // arguments are applied and again at the end.
    TMainWin::SearchTemplate = QString::fromUtf16(DefaultSearchTemplate);
    ApplyCommandLine(*m_window, args);
    QCOMPARE(TMainWin::SearchTemplate, searchTemplate);
    // An option, never a node, and nothing else.
    QCOMPARE(m_window->Nodes()->RootCount(), 0);
    // The private label may be absent or merely hidden; both mean an ordinary start. The short
    // circuit keeps a null pointer from being followed.
    QVERIFY(!m_window->findChild<QLabel *>(u"StatusPrivate"_s) || m_window->findChild<QLabel *>(u"StatusPrivate"_s)->isHidden());
    TMainWin::SearchTemplate = QString::fromUtf16(DefaultSearchTemplate);
}

void TestCommandLine::privateStart()
{
    // ScanCommandLine collects the request without touching a window. Options may stand between
    // addresses: /full is found after the first address, and the two addresses keep their order.
    const TStartRequest request = ScanCommandLine({ u"/P"_s, u"http://h/a"_s, u"/full"_s, u"http://h/b"_s });
    QVERIFY(request.privateMode);
    QVERIFY(request.full);
    QCOMPARE(request.addresses, QStringList({ u"http://h/a"_s, u"http://h/b"_s }));
    QVERIFY(!ScanCommandLine({ u"http://h/a"_s, u"/priv"_s }).privateMode);
    QVERIFY(!ScanCommandLine({ u"http://h/a"_s }).full);

    // Otherwise a private start is an ordinary one, and the status bar says
    // it is private.
    TMainWin &w = *m_window;
    QVERIFY(!w.findChild<QLabel *>(u"StatusPrivate"_s) || w.findChild<QLabel *>(u"StatusPrivate"_s)->isHidden());
    // Private mode leaves the return value true and the address still becomes a root.
    QCOMPARE(ApplyCommandLine(w, { u"/private"_s, u"http://h/a"_s }), true);
    QCOMPARE(w.Nodes()->RootCount(), 1);
    QVERIFY(w.findChild<QLabel *>(u"StatusPrivate"_s));
    QVERIFY(!w.findChild<QLabel *>(u"StatusPrivate"_s)->isHidden());
    QCOMPARE(w.findChild<QLabel *>(u"StatusPrivate"_s)->text(), u"Private: nothing is saved"_s);
    QCOMPARE(w.findChild<QLabel *>(u"StatusPrivate"_s)->parentWidget(), Probe::Child<QStatusBar>(&w, u"StatusBar1"_s));
}

void TestCommandLine::liveBudget_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("budget");
    // The 6 in these rows is the starting budget that liveBudget() sets, so it stands for
    // "unchanged".
    QTest::newRow("none") << QStringList() << 6;
    QTest::newRow("set") << QStringList{u"/live:3"_s} << 3;
    // The last usable number counts, and the option name is matched in any case. The two rows
    // below expect zero and words to leave the budget alone.
    QTest::newRow("the later wins") << QStringList{u"/live:3"_s, u"/Live:9"_s} << 9;
    QTest::newRow("zero is ignored") << QStringList{u"/live:0"_s} << 6;
    QTest::newRow("words are ignored") << QStringList{u"/live:many"_s} << 6;
}

void TestCommandLine::liveBudget()
{
    QFETCH(QStringList, args);
    QFETCH(int, budget);
    // The budget lives in two places: the static default and the keeper of the window that init()
    // has already opened. Both start from 6 here, and the option has to change both.
    TInstanceKeeper::DefaultLiveBudget = 6;
    m_window->Keeper()->SetLiveBudget(6);
    ApplyCommandLine(*m_window, args);
    QCOMPARE(m_window->Keeper()->LiveBudget(), budget);
    // Windows made later (satellites) keep the same budget.
    QCOMPARE(TInstanceKeeper::DefaultLiveBudget, budget);
    QCOMPARE(m_window->Nodes()->RootCount(), 0);
    // Puts the default back, because windows opened for later rows would otherwise start from this
    // row's number.
    TInstanceKeeper::DefaultLiveBudget = 6;
}

void TestCommandLine::skippedArgumentsAreNamed_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QByteArray>("said");
    const QByteArray none;
    QTest::newRow("an option with the wrong sign")
            << QStringList{ u"-full"_s, u"http://h/a"_s } << QStringList{ u"http://h/a"_s }
            << "vestaline: -full: not an address, skipped\n"_ba;
    QTest::newRow("scripts and data, in order")
            << QStringList{ u"javascript:alert(1)"_s, u"/t"_s, u"data:text/html,x"_s }
            << QStringList()
            << "vestaline: javascript:alert(1): not an address, skipped\n"
               "vestaline: data:text/html,x: not an address, skipped\n"_ba;
    // "/live:many" prints nothing although its number is unusable. It is still recognised as an
    // option, and the message is for arguments that are neither option nor address.
    QTest::newRow("options and addresses say nothing")
            << QStringList{ u"/FULL"_s, u"/live:many"_s, u"http://h/a"_s, u"notes/a.html"_s }
            << QStringList{ u"http://h/a"_s,
                            QUrl::fromLocalFile(QDir::currentPath()).toString()
                                    + u"/notes/a.html"_s }
            << none;
    // The expected text is UTF-8, with ü as the bytes C3 BC. The literal is split after \xbc
    // because "b" and "e" are hex digits too and would be read as part of the escape.
    QTest::newRow("letters beyond ASCII as given")
            << QStringList{ u"javascript:\u00fcber()"_s } << QStringList()
            << "vestaline: javascript:\xc3\xbc"
               "ber(): not an address, skipped\n"_ba;
}

// What loads no page is left out, and said so on standard error, once per
// argument, in the order given.
void TestCommandLine::skippedArgumentsAreNamed()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, addresses);
    QFETCH(QByteArray, said);
    QTemporaryFile capture;
    QVERIFY(capture.open());
    // Sends text already buffered to the real standard error, so it does not end up in the
    // capture.
    std::fflush(stderr);
    // Keeps a second descriptor for the real standard error, the sole way back after dup2 replaces
    // it.
    const int saved = ::dup(STDERR_FILENO);
    QVERIFY(saved >= 0);
    QVERIFY(::dup2(capture.handle(), STDERR_FILENO) >= 0);
    // No check may stand between redirecting and restoring: a failing QCOMPARE returns at once and
    // would leave standard error pointing at the temporary file. The results are compared further
    // down.
    const TStartRequest request = ScanCommandLine(args);
    // Pushes pending messages into the capture while it is still connected. Without this they
    // could appear on the real standard error and be missing below.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QCOMPARE(request.addresses, addresses);
    // The duplicated descriptor shares its file position with the capture, which now stands behind
    // the written text, so reading has to start over from the beginning.
    QVERIFY(capture.seek(0));
    // Compares the whole output byte for byte, so a repeated, reordered or additional message
    // fails the row.
    QCOMPARE(capture.readAll(), said);
}

// Supplies main() with the application object that widgets need. The .moc include that follows is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
