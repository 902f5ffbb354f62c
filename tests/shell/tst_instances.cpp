// Browser instances across the tree, the window as display, and the address
// bar, on the fake control. Navigations complete synchronously, as the
// engine's events re-enter the window from inside its own calls.

#include "base/vldata.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "support/windowfixture.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Drives a real main window over a fake browser control and checks how pages, tree nodes and
// browser instances stay in step. Each test gets a fresh window from the fixture, acts through the
// display interface, the address bar, the tree or the fake control's own events, then compares
// node counts, instance ownership and visible texts. An instance belongs either to one node or to
// the window itself, and the tests follow it as it moves between them. Ctrl is simulated through a
// shared flag, which a test sets just before the step that should see the key held.
class TestInstances : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests. The modifier source captures this object and reads m_ctrl at
    // each call, so a test changes the Ctrl state simply by assigning the flag, with no need to
    // install a new source.
    void initTestCase()
    {
        TWindowFixture::UseFakeControl(TWindowFixture::Navigation::Synchronous);
        SetModifierSource([this] { return m_ctrl ? Qt::KeyboardModifiers(Qt::ControlModifier) : Qt::NoModifier; });
    }
    // Qt Test calls this before each test function and again before each data row, so rows don't
    // share a window or a tree.
    void init()
    {
        // Cleared before the window opens, so a Ctrl state left behind by the previous test can't
        // influence anything the new window does.
        m_ctrl = false;
        m_win = m_fx.Open();
    }
    void cleanup() { m_fx.Close(); }

    void sitePart_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("site");
        QTest::newRow("host only") << "http://h" << "http://h";
        QTest::newRow("host and path") << "http://h/p" << "http://h/";
        QTest::newRow("query") << "http://a.b?q=1" << "http://a.b?";
        // Unescaped, the address is file:\\srv\d\f and the result file:\\srv\, so backslashes
        // count as separators just as slashes do.
        QTest::newRow("backslashes") << "file:\\\\srv\\d\\f" << "file:\\\\srv\\";
        QTest::newRow("no separator") << "about" << "about";
        QTest::newRow("empty") << "" << "";
    }
    void sitePart()
    {
        QFETCH(QString, address);
        QFETCH(QString, site);
        QCOMPARE(SitePart(address), site);
    }

    void preReadCaption_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("caption");
        QTest::newRow("page") << "http://h/dir/page.html" << "/page.html";
        // A separator at the very end is passed over when looking for the last one; otherwise the
        // caption of a directory would be a bare slash.
        QTest::newRow("directory") << "http://h/dir/" << "/dir/";
        QTest::newRow("query") << "http://h/p?q=1" << "?q=1";
        // The slash inside the query comes after the question mark, so it is the last separator
        // and the caption is /b, not ?u=a/b.
        QTest::newRow("slash in query") << "http://h/p?u=a/b" << "/b";
        QTest::newRow("no separator") << "plain" << "plain";
        QTest::newRow("empty") << "" << "";
    }
    void preReadCaption()
    {
        QFETCH(QString, address);
        QFETCH(QString, caption);
        QCOMPARE(PreReadCaption(address), caption);
    }

    // Which node a navigation reaches, and the icon of a new one.
    void displayNavigate_data()
    {
        // In the rows below, a new node is captioned with its full address while the prepared
        // nodes have short names. Rows that expect 6 nodes therefore repeat the address as the
        // expected caption.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected"); // caption of the node made current
        QTest::addColumn<int>("nodes");        // nodes in the tree afterwards
        QTest::addColumn<int>("icon");
        // Tree: root (http://h) > mid (http://h/m) > cur (http://h/m/c) > kid (http://h/k);
        //       mid > sib (http://h/s); cur is current.
        QTest::newRow("child") << "http://h/k" << "kid" << 5 << 0;
        QTest::newRow("current") << "http://h/m/c" << "cur" << 5 << 0;
        QTest::newRow("parent") << "http://h/m" << "mid" << 5 << 0;
        QTest::newRow("root") << "http://h" << "root" << 5 << 0;
        // The search covers the current node, its child and its ancestors, but not its siblings.
        // Node sib already has this address, yet a sixth node is made below cur.
        QTest::newRow("sibling only") << "http://h/s" << "http://h/s" << 6 << 0;
        QTest::newRow("other site") << "y://g/a" << "y://g/a" << 6 << 7;
    }
    // Navigates from cur to the row's address and checks that tree, address bar and window agree
    // on the resulting node. Whether a node was found or made shows in the node count.
    void displayNavigate()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QFETCH(int, nodes);
        QFETCH(int, icon);
        buildTree();
        TWebTreeNode *cur = node("cur");
        Probe::Display(m_win)->DisplayNavigate(address);
        TWebTreeNode *now = m_win->CurrentNode();
        QCOMPARE(now->Caption(), expected);
        QCOMPARE(countNodes(), nodes);
        QCOMPARE(Probe::AddressBar(m_win)->toPlainText(), address);
        QCOMPARE(Probe::Tree(m_win)->CurrentNode(), now);
        // Found or new, the node made current has to end up holding an instance; cur was the one
        // that had it before the call.
        QVERIFY(now->WebFrame());
        // Equal caption and address mark a node made by this call, so the parent and icon checks
        // are skipped for the rows that land on a prepared node.
        if (now->Caption() == address) {
            QCOMPARE(now->ParentNode(), cur);
            QCOMPARE(now->IconIndex(), icon);
            QVERIFY(!now->Unread());
        }
        // Twice in a row: the second call finds the node the first one made.
        Probe::Display(m_win)->DisplayNavigate(address);
        QCOMPARE(m_win->CurrentNode(), now);
        QCOMPARE(countNodes(), nodes);
    }

    // With no current node there is nothing to hang the page under or compare its site with, so
    // the first page becomes a root with icon 7.
    void displayNavigateWithoutCurrent()
    {
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayNavigate(QStringLiteral("http://h"));
        TWebTreeNode *first = m_win->CurrentNode();
        QCOMPARE(first->IconIndex(), 7);
        QVERIFY(!first->ParentNode());
        // http://h to http://h/p is another site part: icon 7 again.
        Probe::Display(m_win)->DisplayNavigate(QStringLiteral("http://h/p"));
        QCOMPARE(m_win->CurrentNode()->ParentNode(), first);
        QCOMPARE(m_win->CurrentNode()->IconIndex(), 7);
        Probe::Display(m_win)->DisplayNavigate(QStringLiteral("http://h/q"));
        QCOMPARE(m_win->CurrentNode()->IconIndex(), 0);
    }

    // A pre-read address becomes an unread child of the current node without navigating away from
    // it. Addresses already held by an ancestor or a child must add nothing.
    void displayPreRead()
    {
        buildTree();
        TWebTreeNode *cur = node("cur");
        // Collapsed on purpose: the two addresses that are already known must leave it collapsed,
        // while the new child further down must open it.
        m_win->Nodes()->SetExpanded(cur, false);
        Probe::Display(m_win)->DisplayPreRead(QStringLiteral("http://h/m")); // an ancestor has it
        Probe::Display(m_win)->DisplayPreRead(QStringLiteral("http://h/k")); // a child has it
        QCOMPARE(countNodes(), 5);
        QVERIFY(!cur->Expanded());

        Probe::Display(m_win)->DisplayPreRead(QStringLiteral("z://q/dir/page.html"));
        QCOMPARE(cur->ChildCount(), 2);
        TWebTreeNode *added = cur->ChildNode(1);
        QCOMPARE(added->Caption(), QStringLiteral("/page.html"));
        QVERIFY(added->Unread());
        QCOMPARE(added->IconIndex(), 7);
        QCOMPARE(added->ImageIndex(), int(TWebTreeNode::UnreadImage));
        QVERIFY(cur->Expanded());
        // Neither the window's current node nor the tree's selection may move, since pre-reading
        // leaves the reader on the page.
        QCOMPARE(m_win->CurrentNode(), cur);
        QCOMPARE(Probe::Tree(m_win)->CurrentNode(), cur);
    }

    // Sends each kind of text through the display interface and reads it back from the widget that
    // shows it. The progress label also has a size and place that depend on its text.
    void displayToWindow()
    {
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayTitle(QStringLiteral("A title"));
        QCOMPARE(m_win->windowTitle(), QStringLiteral("A title"));
        Probe::Display(m_win)->DisplayStatusText(QStringLiteral("http://h/link"));
        QCOMPARE(Probe::StatusText(m_win), QStringLiteral("http://h/link"));
        Probe::Display(m_win)->DisplayInfo(QStringLiteral("PopUp 2"));
        QCOMPARE(Probe::InfoText(m_win), QStringLiteral("PopUp 2"));
        Probe::Display(m_win)->DisplayLocation(QStringLiteral("http://h/here"));
        QCOMPARE(Probe::AddressBar(m_win)->toPlainText(), QStringLiteral("http://h/here"));

        Probe::Display(m_win)->DisplayProgress(QStringLiteral("12.5%"));
        // Measured with the label's own font, because the pixel width of the text differs between
        // platforms and fonts.
        const int textWidth = Probe::Child<QLabel>(m_win, u"panProgress"_s)->fontMetrics().horizontalAdvance(QStringLiteral("12.5%"));
        QCOMPARE(Probe::Child<QLabel>(m_win, u"panProgress"_s)->text(), QStringLiteral("12.5%"));
        QCOMPARE(Probe::Child<QLabel>(m_win, u"panProgress"_s)->width(), textWidth + 8);
        // QRect::right() is left plus width minus one, so one is added to get the real edge, which
        // has to lie 4 pixels inside the window.
        QCOMPARE(Probe::Child<QLabel>(m_win, u"panProgress"_s)->geometry().right() + 1, m_win->width() - 4);
        // isHidden() reads the label's own flag. isVisible() would also be false merely because
        // the window has not been shown in this test.
        QVERIFY(!Probe::Child<QLabel>(m_win, u"panProgress"_s)->isHidden());
        Probe::Display(m_win)->DisplayProgress(QString());
        QVERIFY(Probe::Child<QLabel>(m_win, u"panProgress"_s)->isHidden());
    }

    // A node may become current only when it has an instance. The call must throw a
    // std::logic_error and leave the window without a current node, so the refusal has to come
    // before any state is changed.
    void setCurrentNodeWithoutInstanceThrows()
    {
        TWebTreeNode *orphan = m_win->Nodes()->AddNode(nullptr, QStringLiteral("http://orphan"), QString(), {});
        try {
            m_win->Keeper()->SetCurrent(orphan);
            // Reached only if nothing was thrown; QFAIL records the failure and returns from the
            // test.
            QFAIL("no exception");
        } catch (const std::logic_error &e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Don't set CurrentNode without a WebFrame"));
        }
        QVERIFY(!m_win->CurrentNode());
    }

    // Follows the start-page instance through two uses of the new-browser action: first it is
    // parked on a new root, then it is replaced there by the second instance, because both have
    // the same address.
    void newBrowserInstance()
    {
        // The window must be active, not just visible, or the hasFocus() check on the address bar
        // below could not hold.
        QVERIFY(m_fx.ShowActive());
        m_win->Keeper()->NewInstance(true);
        TWebFrame *first = m_win->WebFrame();
        QVERIFY(first);
        QCOMPARE(WebOf(first)->navigations, QStringList(TMainWin::StartPageAddress()));
        // The start page makes no node and leaves the address bar alone.
        QCOMPARE(m_win->Nodes()->RootCount(), 0);
        QVERIFY(Probe::AddressBar(m_win)->toPlainText().isEmpty());
        // Gives the instance a title of its own, which the node made for it on parking is expected
        // to take as its caption.
        WebOf(first)->title(QStringLiteral("Start"));

        // Ctrl+T: the start-page instance is parked on a new root node.
        Probe::Action(m_win, u"aNewBrowser"_s)->trigger();
        TWebFrame *second = m_win->WebFrame();
        QVERIFY(second && second != first);
        QCOMPARE(m_win->Nodes()->RootCount(), 1);
        auto *parked = static_cast<TWebTreeNode *>(m_win->Nodes()->Root(0));
        QCOMPARE(parked->Caption(), QStringLiteral("Start"));
        QCOMPARE(parked->URL(), TMainWin::StartPageAddress());
        QCOMPARE(parked->IconIndex(), 7);
        QCOMPARE(parked->WebFrame(), first);
        QCOMPARE(parked->OverlayIndex(), 0);
        QVERIFY(Probe::AddressBar(m_win)->hasFocus());
        // The whole address is selected, so typing replaces it at once.
        QCOMPARE(Probe::AddressBar(m_win)->textCursor().selectedText(), Probe::AddressBar(m_win)->toPlainText());

        // Ctrl+T again: same address, same node; its old instance goes.
        QPointer<TWebFrame> old = first;
        // The second instance also shows the start page, so parking it finds the existing root
        // instead of adding another. That node can hold one instance, hence the first one is
        // released.
        Probe::Action(m_win, u"aNewBrowser"_s)->trigger();
        QCOMPARE(m_win->Nodes()->RootCount(), 1);
        QCOMPARE(parked->WebFrame(), second);
        QVERIFY(old->IsReleased());
        // Release happens at once but the object is deleted later. Deferred deletions wait for an
        // event loop, so they are delivered by hand here before the QPointer is expected to be
        // null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(old.isNull());
    }

    // Ctrl+T with the focus inside the page on screen: hiding that page
    // hands its focus on, and no node may be opened for it. The new
    // instance shows the start page, no node is current, the page before
    // stays parked on its node.
    void newBrowserInstanceFromInsidePage()
    {
        QVERIFY(m_fx.ShowActive());
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayNavigate(u"http://h/form"_s);
        TWebTreeNode *form = m_win->CurrentNode();
        QVERIFY(form);
        // Waits until the selection caused by the navigation has settled, so that anything pending
        // after Ctrl+T can come only from Ctrl+T.
        QTRY_VERIFY(!Probe::SelectionPending(m_win));
        TWebFrame *page = form->WebFrame();
        page->Web1()->setFocus();
        // The focus may land on the frame or on a widget inside it; either one counts as being
        // inside the page.
        QTRY_VERIFY(page->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == page);

        // Sent to the focused widget rather than to the window, so the shortcut has to work from
        // within the page.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
        TWebFrame *fresh = m_win->WebFrame();
        QVERIFY(fresh && fresh != page);
        // No node was picked in the tree for the selection delay to open.
        QCoreApplication::processEvents();
        QCOMPARE(Probe::Tree(m_win)->CurrentNode(), nullptr);
        QTRY_VERIFY(!Probe::SelectionPending(m_win));
        QCOMPARE(m_win->CurrentNode(), nullptr);
        QCOMPARE(m_win->WebFrame(), fresh);
        QCOMPARE(Probe::PageStack(m_win)->currentWidget(), fresh);
        QCOMPARE(WebOf(fresh)->navigations, QStringList(TMainWin::StartPageAddress()));
        // The one node is that of the form page; the new instance's start page adds none.
        QCOMPARE(m_win->Nodes()->NodeCount(), 1);
        QCOMPARE(form->WebFrame(), page);
        QVERIFY(Probe::AddressBar(m_win)->hasFocus());
    }

    // The start page is start.html in the program directory if that file exists, otherwise a page
    // in the program's own resources. An empty file is enough, as its existence alone decides.
    void startPageFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SetProgramDir(dir.path());
        const QString path = dir.filePath(QStringLiteral("start.html"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(TMainWin::StartPageAddress(), QStringLiteral("file://") + path);
        QVERIFY(QFile::remove(path));
        QCOMPARE(TMainWin::StartPageAddress(),
                 QStringLiteral("res://") + QCoreApplication::applicationFilePath() + QStringLiteral("/intro"));
        // The program directory is global to the process and the temporary one is removed when
        // this test ends, so it is reset for the tests that follow.
        SetProgramDir({});
    }

    // Selecting a node: which instance goes with it.
    void selectParkedParentsChild_data()
    {
        QTest::addColumn<bool>("ctrl");
        QTest::newRow("parked instance moves down") << false;
        QTest::newRow("with ctrl the visible one moves") << true;
    }
    // The selected node has no instance, so one must come from elsewhere: from its parked parent
    // by default, or the one on screen when Ctrl is held. The node that gives its instance away is
    // left without any.
    void selectParkedParentsChild()
    {
        QFETCH(bool, ctrl);
        // On screen: the node is picked with a click.
        QVERIFY(m_fx.Show());
        // Branch A with a parked instance and a pre-read child; branch B visible.
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayNavigate(QStringLiteral("http://a"));
        TWebTreeNode *a = m_win->CurrentNode();
        TWebFrame *parkedFrame = a->WebFrame();
        // Added while a is still current, which makes it a's child; it has no page yet.
        Probe::Display(m_win)->DisplayPreRead(QStringLiteral("http://a/later"));
        TWebTreeNode *later = a->ChildNode(0);
        Probe::AddressBar(m_win)->setPlainText(QStringLiteral("http://b"));
        QVERIFY(Probe::PressEnter(m_win, true));
        TWebTreeNode *b = m_win->CurrentNode();
        TWebFrame *visibleFrame = b->WebFrame();
        QVERIFY(visibleFrame != parkedFrame);
        QCOMPARE(a->WebFrame(), parkedFrame);

        // Set only now, so that the navigations that build the two branches run without Ctrl and
        // just the selection sees it.
        m_ctrl = ctrl;
        QVERIFY(Probe::SelectNode(m_win, later));
        TWebFrame *moved = ctrl ? visibleFrame : parkedFrame;
        QCOMPARE(m_win->CurrentNode(), later);
        QCOMPARE(later->WebFrame(), moved);
        QCOMPARE(WebOf(moved)->navigations.last(), QStringLiteral("http://a/later"));
        QVERIFY(!later->Unread());
        QCOMPARE(stack()->currentWidget(), moved);
        if (ctrl) {
            QCOMPARE(a->WebFrame(), parkedFrame);
            QVERIFY(!b->WebFrame());
        } else {
            QVERIFY(!a->WebFrame());
            QCOMPARE(b->WebFrame(), visibleFrame);
            // Overlay 0 goes with a parked instance and 1 with the one on screen, as the check on
            // the selected node below shows.
            QCOMPARE(b->OverlayIndex(), 0);
        }
        QCOMPARE(later->OverlayIndex(), 1);
    }

    // The window never names a page that is not on screen: an instance
    // brought up from a parked node shows its own title at once, also when
    // its page stays in its document and reports no new title.
    void donorBroughtUpShowsItsTexts()
    {
        // On screen: the node is picked with a click.
        QVERIFY(m_fx.Show());
        // Builds a parked instance whose node is not the one selected later: it opens a, then
        // moves on to a section of the same document, which becomes a's child and takes the
        // instance along.
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayNavigate(QStringLiteral("http://h/a"));
        TWebTreeNode *a = m_win->CurrentNode();
        TWebFrame *parked = a->WebFrame();
        WebOf(parked)->complete(QStringLiteral("http://h/a"));
        QVERIFY(WebOf(parked)->load(QStringLiteral("http://h/a#s")));
        TWebTreeNode *section = m_win->CurrentNode();
        QCOMPARE(section->ParentNode(), a);
        WebOf(parked)->title(QStringLiteral("Installing"));
        WebOf(parked)->progress(40, 100);
        // Another page is shown through a second instance.
        Probe::AddressBar(m_win)->setPlainText(QStringLiteral("http://other"));
        QVERIFY(Probe::PressEnter(m_win, true));
        TWebFrame *visible = m_win->CurrentNode()->WebFrame();
        // The second page has a title of its own, so a caption left over from it after the switch
        // would be noticed.
        WebOf(visible)->title(QStringLiteral("Built-in Functions"));
        WebOf(visible)->progress(0, 0);
        QCOMPARE(m_win->windowTitle(), QStringLiteral("Built-in Functions"));

        // Selecting a: the subtree search takes the instance parked on its
        // child; its page jumps back within the same document.
        WebOf(parked)->synchronous = true;
        QVERIFY(Probe::SelectNode(m_win, a));
        QCOMPARE(m_win->CurrentNode(), a);
        QCOMPARE(a->WebFrame(), parked);
        QCOMPARE(stack()->currentWidget(), parked);
        // No title event follows the jump, so this text must come from what the instance
        // remembers. The same goes for the progress: 40 of 100 reads as 40.0%.
        QCOMPARE(m_win->windowTitle(), QStringLiteral("Installing"));
        QCOMPARE(Probe::Child<QLabel>(m_win, u"panProgress"_s)->text(), QStringLiteral("40.0%"));
        QCOMPARE(Probe::AddressBar(m_win)->toPlainText(), QStringLiteral("http://h/a"));
        QCOMPARE(a->URL(), QStringLiteral("http://h/a"));
        // The section's node stays in the tree without an instance, and the jump back to a adds no
        // second child.
        QCOMPARE(a->ChildCount(), 1);
    }

    // With address nodes the start instance exists but loads nothing; the
    // first node opens in it.
    void initialInstance_data()
    {
        QTest::addColumn<bool>("withAddress");
        QTest::newRow("empty tree: start page") << false;
        QTest::newRow("address nodes: no page") << true;
    }
    void initialInstance()
    {
        QFETCH(bool, withAddress);
        // On screen: the node is picked with a click.
        QVERIFY(m_fx.Show());
        // The node must exist before the initial instance is created, because the state of the
        // tree at that moment decides whether the start page is loaded.
        if (withAddress)
            m_win->Nodes()->AddNode(nullptr, QStringLiteral("http://h/one"), {}, TNodeModel::StartUnread);
        m_win->CreateInitialInstance();
        TWebFrame *frame = m_win->WebFrame();
        QVERIFY(frame);
        QCOMPARE(WebOf(frame)->navigations,
                 withAddress ? QStringList() : QStringList(TMainWin::StartPageAddress()));
        if (!withAddress)
            return;
        // The waiting instance is reused: the node gets the same frame, and its address is the
        // first and only navigation made there.
        QVERIFY(Probe::SelectNode(m_win, m_win->Nodes()->Root(0)));
        QCOMPARE(m_win->CurrentNode()->WebFrame(), frame);
        QCOMPARE(WebOf(frame)->navigations, QStringList(QStringLiteral("http://h/one")));
    }

    // A double click on the tree acts on the selected node wherever it lands.
    void doubleClickOnEmptySpace()
    {
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayNavigate(QStringLiteral("http://a"));
        TWebFrame *frame = m_win->CurrentNode()->WebFrame();
        QVERIFY(m_fx.Show());
        QWidget *viewport = Probe::Tree(m_win)->viewport();
        const QRect row = Probe::Tree(m_win)->NodeRect(m_win->CurrentNode());
        // Three row heights below the only row. The check that follows makes sure no node lies
        // there, or the test would just repeat an ordinary double click.
        const QPoint empty(row.center().x(), row.bottom() + 3 * row.height());
        QVERIFY(!Probe::Tree(m_win)->NodeAt(empty));
        const int before = WebOf(frame)->navigations.size();
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, empty);
        // Exactly one navigation more: the double click reopens the selected node's address once
        // and makes no new root.
        QCOMPARE(WebOf(frame)->navigations.size(), before + 1);
        QCOMPARE(WebOf(frame)->navigations.last(), QStringLiteral("http://a"));
        QCOMPARE(m_win->Nodes()->RootCount(), 1);
    }

    // One instance serves both nodes in turn. Moving to the child takes it from the parent and
    // going back returns it, while the child remains in the tree as a visited address.
    void backToParentMovesInstanceUp()
    {
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayNavigate(QStringLiteral("http://h/"));
        TWebTreeNode *parent = m_win->CurrentNode();
        TWebFrame *frame = parent->WebFrame();
        QVERIFY(WebOf(frame)->load(QStringLiteral("http://h/child")));
        TWebTreeNode *child = m_win->CurrentNode();
        QCOMPARE(child->ParentNode(), parent);
        QCOMPARE(child->WebFrame(), frame);
        QVERIFY(!parent->WebFrame());
        // The page goes back: the subtree search finds the child's instance.
        QVERIFY(WebOf(frame)->load(QStringLiteral("http://h/")));
        QCOMPARE(m_win->CurrentNode(), parent);
        QCOMPARE(parent->WebFrame(), frame);
        QVERIFY(!child->WebFrame());
        QCOMPARE(m_win->Nodes()->RootCount(), 1);
        QCOMPARE(parent->ChildCount(), 1);
    }

    // Switching to a node whose instance is parked only changes what is on screen. Title and
    // address come back with it, and the instance that was visible is parked in turn.
    void selectNodeWithOwnInstance()
    {
        // On screen: the node is picked with a click.
        QVERIFY(m_fx.Show());
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayNavigate(QStringLiteral("http://a"));
        TWebTreeNode *a = m_win->CurrentNode();
        TWebFrame *aFrame = a->WebFrame();
        WebOf(aFrame)->title(QStringLiteral("Page A"));
        WebOf(aFrame)->progress(30, 100);
        WebOf(aFrame)->complete(QStringLiteral("http://a"));
        Probe::AddressBar(m_win)->setPlainText(QStringLiteral("http://b"));
        Probe::PressEnter(m_win, true);
        TWebTreeNode *b = m_win->CurrentNode();
        QVERIFY(b != a);
        // Counted after b was opened and before the switch, so any reload caused by selecting a
        // would raise it.
        const int loads = WebOf(aFrame)->navigations.size();

        QVERIFY(Probe::SelectNode(m_win, a));
        QCOMPARE(m_win->CurrentNode(), a);
        QCOMPARE(stack()->currentWidget(), aFrame);
        QCOMPARE(WebOf(aFrame)->navigations.size(), loads); // not reloaded
        QCOMPARE(m_win->windowTitle(), QStringLiteral("Page A"));
        QCOMPARE(Probe::AddressBar(m_win)->toPlainText(), QStringLiteral("http://a"));
        QVERIFY(b->WebFrame());
        QCOMPARE(b->OverlayIndex(), 0);
    }

    void doubleClickReopensCurrent()
    {
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayNavigate(QStringLiteral("http://a"));
        TWebFrame *frame = m_win->CurrentNode()->WebFrame();
        FakeBrowserControl *web = WebOf(frame);
        // With synchronous completion off, the jump stays pending until the test delivers the
        // navigation itself, which makes the state in between observable.
        web->synchronous = false;
        web->document = true;
        // The page has moved on to a section, so its history still has an entry for the node's
        // address that the double click can jump back to.
        web->history = QStringList{QStringLiteral("http://a"), QStringLiteral("http://a#s")};
        const QStringList navigations = web->navigations;
        // Through the instance's history, not as a new navigation.
        QVERIFY(m_fx.Show());
        TNodeTreeView *tree = Probe::Tree(m_win);
        QCOMPARE(tree->CurrentNode(), m_win->CurrentNode());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->NodeRect(m_win->CurrentNode()).center());
        QCOMPARE(m_win->CurrentNode()->WebFrame(), frame);
        QCOMPARE(web->historyJumps, QStringList(QStringLiteral("http://a")));
        QCOMPARE(web->navigations, navigations);
        QVERIFY(frame->HistoryJumpPending);
        const int nodes = m_win->Nodes()->RootCount();
        // Delivers the awaited navigation. It must be taken as the end of the jump: the flag is
        // cleared and no root is added.
        QVERIFY(web->load(QStringLiteral("http://a")));
        QCOMPARE(m_win->Nodes()->RootCount(), nodes);
        QVERIFY(!frame->HistoryJumpPending);
    }

    // Events from an instance that is not on screen must work on the node holding it, not on the
    // window's current node, which is null here.
    void parkedInstanceGrowsItsOwnBranch()
    {
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayNavigate(QStringLiteral("http://a"));
        TWebTreeNode *a = m_win->CurrentNode();
        TWebFrame *frame = a->WebFrame();
        Probe::Action(m_win, u"aNewBrowser"_s)->trigger(); // a's instance is parked now
        QVERIFY(!m_win->CurrentNode());

        QVERIFY(WebOf(frame)->load(QStringLiteral("http://a/redirected")));
        QCOMPARE(a->ChildCount(), 1);
        QCOMPARE(a->ChildNode(0)->WebFrame(), frame);
        QCOMPARE(a->ChildNode(0)->URL(), QStringLiteral("http://a/redirected"));
        m_ctrl = true;
        // With Ctrl held the navigation is refused and its address is kept as an unread node. The
        // instance has already moved to the redirected page, so that node is the parent, not a.
        QVERIFY(!WebOf(frame)->beforeNavigate(QStringLiteral("http://a/pre")));
        QCOMPARE(a->ChildNode(0)->ChildCount(), 1);
        QVERIFY(a->ChildNode(0)->ChildNode(0)->Unread());
        // The window itself saw none of it.
        QVERIFY(!m_win->CurrentNode());
        QCOMPARE(m_win->Nodes()->RootCount(), 1);
    }

    // An empty name removes the custom caption instead of showing a blank one. What appears in its
    // place depends on whether the node has an instance.
    void renameToEmpty()
    {
        QVERIFY(m_fx.Show());
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayNavigate(QStringLiteral("http://a"));
        TWebTreeNode *a = m_win->CurrentNode();
        WebOf(a->WebFrame())->title(QStringLiteral("Title A"));
        QVERIFY(Probe::RenameNode(m_win, a, QStringLiteral("Mine")));
        QCOMPARE(a->CustomCaption(), QStringLiteral("Mine"));
        QCOMPARE(a->Caption(), QStringLiteral("Mine"));
        QVERIFY(Probe::RenameNode(m_win, a, QString()));
        QVERIFY(a->CustomCaption().isEmpty());
        // a has an instance, so the title reported by its page returns.
        QCOMPARE(a->Caption(), QStringLiteral("Title A"));
        // Without an instance the address comes back, not the caption the
        // node was made with.
        Probe::Display(m_win)->DisplayPreRead(QStringLiteral("http://a/later"));
        TWebTreeNode *later = a->ChildNode(0);
        QCOMPARE(later->Caption(), QStringLiteral("/later"));
        QVERIFY(Probe::RenameNode(m_win, later, QStringLiteral("Mine")));
        QVERIFY(Probe::RenameNode(m_win, later, QString()));
        QCOMPARE(later->Caption(), QStringLiteral("http://a/later"));
    }

    // The address bar.
    void enterWithOwnInstance()
    {
        m_win->Keeper()->NewInstance(true);
        TWebFrame *own = m_win->WebFrame();
        Probe::AddressBar(m_win)->setPlainText(QStringLiteral("http://typed"));
        QVERIFY(Probe::PressEnter(m_win));
        QCOMPARE(m_win->CurrentNode()->URL(), QStringLiteral("http://typed"));
        QCOMPARE(m_win->CurrentNode()->WebFrame(), own);
        QCOMPARE(m_win->CurrentNode()->IconIndex(), 7);
        // The window's own pointer stands for an instance that no node holds. The typed address
        // gave this one a node, so the pointer is null afterwards.
        QVERIFY(!m_win->WebFrame());
        QCOMPARE(Probe::AddressBar(m_win)->textCursor().selectedText(), QStringLiteral("http://typed"));
    }

    void addressBarWithCurrentNode_data()
    {
        // The key is 13 for Enter and 10 for Ctrl+Enter; it also chooses which set of expectations
        // the test applies.
        QTest::addColumn<char>("key");
        QTest::addColumn<bool>("ctrlHeld");
        QTest::newRow("enter") << char(13) << false;
        QTest::newRow("ctrl+enter") << char(10) << true;
    }
    // A typed address becomes a new root beside a. Enter moves a's instance there, while
    // Ctrl+Enter leaves it parked on a and creates another, which the count of frames confirms.
    void addressBarWithCurrentNode()
    {
        QFETCH(char, key);
        QFETCH(bool, ctrlHeld);
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayNavigate(QStringLiteral("http://a"));
        TWebTreeNode *a = m_win->CurrentNode();
        // A caption different from the address, so that the later check would catch the new page's
        // texts being written to a.
        m_win->Nodes()->SetTitle(a, QStringLiteral("A"));
        TWebFrame *aFrame = a->WebFrame();
        const int frames = m_win->findChildren<TWebFrame *>().size();

        m_ctrl = ctrlHeld; // still held when the navigation starts
        Probe::AddressBar(m_win)->setPlainText(QStringLiteral("http://b"));
        QVERIFY(Probe::PressEnter(m_win, key == 10));
        TWebTreeNode *b = m_win->CurrentNode();
        QVERIFY(b && b != a);
        QVERIFY(!b->ParentNode());
        QCOMPARE(b->URL(), QStringLiteral("http://b"));
        QCOMPARE(a->Caption(), QStringLiteral("A"));
        QCOMPARE(a->URL(), QStringLiteral("http://a"));
        if (key == 13) {
            QCOMPARE(b->WebFrame(), aFrame);
            QVERIFY(!a->WebFrame());
            QCOMPARE(m_win->findChildren<TWebFrame *>().size(), frames);
        } else {
            QVERIFY(b->WebFrame() != aFrame);
            QCOMPARE(a->WebFrame(), aFrame);
            QCOMPARE(a->OverlayIndex(), 0);
            QCOMPARE(m_win->findChildren<TWebFrame *>().size(), frames + 1);
        }
    }

    // The window's instance has no node to stay with, so Ctrl+Enter uses it rather than making
    // another. Ctrl is still held when the navigation starts, yet the address must open as a
    // visited node, and ForceNavigate must be down again afterwards.
    void ctrlEnterWithOwnInstanceIsRecorded()
    {
        m_win->Keeper()->NewInstance(true);
        TWebFrame *own = m_win->WebFrame();
        m_ctrl = true;
        Probe::AddressBar(m_win)->setPlainText(QStringLiteral("http://c"));
        QVERIFY(Probe::PressEnter(m_win, true));
        QCOMPARE(m_win->CurrentNode()->URL(), QStringLiteral("http://c"));
        QCOMPARE(m_win->CurrentNode()->WebFrame(), own);
        QVERIFY(!own->ForceNavigate);
    }

    // Typing the address of an existing root returns to that root instead of adding a third. The
    // node takes over another instance, and the one it had parked is released.
    void typedAddressOfExistingRoot()
    {
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayNavigate(QStringLiteral("http://a"));
        TWebTreeNode *a = m_win->CurrentNode();
        QPointer<TWebFrame> aFrame = a->WebFrame();
        Probe::AddressBar(m_win)->setPlainText(QStringLiteral("http://b"));
        Probe::PressEnter(m_win, true); // a keeps its instance, parked
        Probe::AddressBar(m_win)->setPlainText(QStringLiteral("http://a"));
        Probe::PressEnter(m_win);
        QCOMPARE(m_win->CurrentNode(), a);
        QCOMPARE(m_win->Nodes()->RootCount(), 2);
        QVERIFY(a->WebFrame() != aFrame);
        // Read through the QPointer, so the released object still exists at this point; its
        // deletion comes later.
        QVERIFY(aFrame->IsReleased());
    }

    // A navigation that ends without a page (a download, an empty answer)
    // leaves the tree, the current node, the caption and the address as they
    // were, from a link, a parked page and the address bar alike; the next
    // link is a child of the page's node.
    void navigationWithoutPage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("link") << u"link"_s;
        QTest::newRow("parked page") << u"parked"_s;
        QTest::newRow("enter") << u"enter"_s;
        QTest::newRow("ctrl+enter") << u"ctrl+enter"_s;
        QTest::newRow("enter on the start page") << u"start page"_s;
    }
    // Each way starts a navigation, lets it make its node and then abandons it. The node must
    // vanish and the instance go back to where it came from.
    void navigationWithoutPage()
    {
        QFETCH(QString, how);
        const QString file = u"http://a/file.zip"_s;
        if (how == u"start page") {
            m_win->Keeper()->NewInstance(true);
            TWebFrame *own = m_win->WebFrame();
            // Completion is switched off so that pressing Enter only starts the navigation; the
            // test then sends the start and the abandonment itself.
            WebOf(own)->synchronous = false;
            Probe::AddressBar(m_win)->setPlainText(file);
            QVERIFY(Probe::PressEnter(m_win));
            QVERIFY(WebOf(own)->beforeNavigate(file));
            QCOMPARE(m_win->Nodes()->RootCount(), 1);
            WebOf(own)->abandon(file);
            QCOMPARE(m_win->Nodes()->RootCount(), 0);
            QVERIFY(!m_win->CurrentNode());
            // The instance came from the window and not from a node, so it returns to the window
            // as its own.
            QCOMPARE(m_win->WebFrame(), own);
            QCOMPARE(m_win->ActiveWebFrame(), own);
            // There is no earlier page address to restore here, so the typed text stays, unlike
            // the cases with a current node below.
            QCOMPARE(Probe::AddressBar(m_win)->toPlainText(), file);
            QCOMPARE(own->Location(), TMainWin::StartPageAddress());
            return;
        }
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayNavigate(u"http://a"_s);
        TWebTreeNode *a = m_win->CurrentNode();
        TWebFrame *frame = a->WebFrame();
        // A page has to be really loaded first, since its title and location are what the
        // abandoned navigation must leave intact.
        QVERIFY(WebOf(frame)->load(u"http://a"_s));
        WebOf(frame)->title(u"Page A"_s);
        QCOMPARE(m_win->windowTitle(), u"Page A"_s);
        WebOf(frame)->synchronous = false;
        const int frames = m_win->findChildren<TWebFrame *>().size();

        FakeBrowserControl *web = WebOf(frame);
        if (how == u"parked") {
            Probe::Action(m_win, u"aNewBrowser"_s)->trigger();
        } else if (how == u"enter" || how == u"ctrl+enter") {
            // Ctrl+Enter creates a new control inside the call, before the test can reach it, so
            // the default itself is switched off. It is switched back right after, to keep later
            // controls synchronous.
            FakeBrowserControl::defaultSynchronous = false;
            m_ctrl = how == u"ctrl+enter";
            Probe::AddressBar(m_win)->setPlainText(file);
            QVERIFY(Probe::PressEnter(m_win, m_ctrl));
            FakeBrowserControl::defaultSynchronous = true;
            // For Ctrl+Enter the navigation belongs to the new instance, not to a's, so the
            // control to drive is looked up again.
            web = WebOf(m_win->ActiveWebFrame());
        }
        QVERIFY(web->beforeNavigate(file));
        // Released before the next link is followed; with Ctrl still held, that link would become
        // an unread node instead of being opened.
        m_ctrl = false;
        // The file has its own node while the outcome is open; abandoning must take it back to
        // one.
        QCOMPARE(countNodes(), 2);
        web->abandon(file);

        QCOMPARE(countNodes(), 1);
        QCOMPARE(a->ChildCount(), 0);
        QCOMPARE(a->WebFrame(), frame);
        QCOMPARE(a->URL(), u"http://a"_s);
        QCOMPARE(a->Caption(), u"Page A"_s);
        QCOMPARE(frame->Location(), u"http://a"_s);
        // Polled because a surplus instance, as after Ctrl+Enter, may be deleted only after the
        // event loop has run. In the parked case one more remains: the instance that the
        // new-browser action put on screen.
        QTRY_COMPARE(m_win->findChildren<TWebFrame *>().size(), frames + (how == u"parked" ? 1 : 0));
        if (how == u"parked") {
            QVERIFY(!m_win->CurrentNode());
            QCOMPARE(a->OverlayIndex(), 0);
        } else {
            QCOMPARE(m_win->CurrentNode(), a);
            QCOMPARE(Probe::Tree(m_win)->CurrentNode(), a);
            QCOMPARE(stack()->currentWidget(), frame);
            QCOMPARE(m_win->windowTitle(), u"Page A"_s);
            QCOMPARE(Probe::AddressBar(m_win)->toPlainText(), u"http://a"_s);
        }
        // The next link of the page is a child of the page's node.
        web = WebOf(frame);
        // Synchronous again, so this load runs through to its end and shows that the instance is
        // fully usable after the abandonment.
        web->synchronous = true;
        QVERIFY(web->load(u"http://a/next"_s));
        QCOMPARE(a->ChildCount(), 1);
        QCOMPARE(a->ChildNode(0)->URL(), u"http://a/next"_s);
        QCOMPARE(a->ChildNode(0)->WebFrame(), frame);
    }

    // The page's context menu: a link as an unread node, and a link in a
    // new browser instance; neither is a pop-up.
    void linkCommands()
    {
        m_win->Keeper()->NewInstance(false);
        Probe::Display(m_win)->DisplayNavigate(u"http://a"_s);
        TWebTreeNode *a = m_win->CurrentNode();
        TWebFrame *frame = a->WebFrame();
        QVERIFY(WebOf(frame)->load(u"http://a"_s));
        const QStringList navigations = WebOf(frame)->navigations;

        // The link is only noted: the page stays current, the new child gets no instance, and the
        // list of navigations is unchanged.
        WebOf(frame)->linkCommand(IBrowserEvents::LinkCommand::AsUnreadNode, u"http://a/later"_s);
        QCOMPARE(a->ChildCount(), 1);
        QVERIFY(a->ChildNode(0)->Unread());
        QCOMPARE(a->ChildNode(0)->URL(), u"http://a/later"_s);
        QVERIFY(!a->ChildNode(0)->WebFrame());
        QCOMPARE(m_win->CurrentNode(), a);
        QCOMPARE(WebOf(frame)->navigations, navigations);

        WebOf(frame)->linkCommand(IBrowserEvents::LinkCommand::InNewInstance, u"http://a/now"_s);
        QCOMPARE(a->ChildCount(), 2);
        TWebTreeNode *now = a->ChildNode(1);
        QCOMPARE(m_win->CurrentNode(), now);
        QCOMPARE(Probe::Tree(m_win)->CurrentNode(), now);
        QVERIFY(now->WebFrame() && now->WebFrame() != frame);
        QCOMPARE(stack()->currentWidget(), now->WebFrame());
        // Exactly one navigation, so the new instance goes straight to the link without loading a
        // start page first.
        QCOMPARE(WebOf(now->WebFrame())->navigations, QStringList(u"http://a/now"_s));
        QVERIFY(!now->Unread());
        QCOMPARE(now->URL(), u"http://a/now"_s);
        QCOMPARE(Probe::AddressBar(m_win)->toPlainText(), u"http://a/now"_s);
        QCOMPARE(a->WebFrame(), frame);
        QCOMPARE(a->OverlayIndex(), 0);
        // Pop-ups are counted on the frame they come from; a link opened by command must not raise
        // that count.
        QCOMPARE(frame->PopUpCount, 0);
        QCOMPARE(now->ChildCount(), 0);
    }

    // The address bar holds a single line. A line break is dropped without leaving a space, and
    // \r\n counts as one break. Replacing the whole text and inserting at the cursor are checked
    // separately, as they are different ways in.
    void pastedLinesAreJoined()
    {
        Probe::AddressBar(m_win)->setPlainText(QStringLiteral("http://h/first\r\nsecond"));
        QCOMPARE(Probe::AddressBar(m_win)->toPlainText(), QStringLiteral("http://h/firstsecond"));
        Probe::AddressBar(m_win)->clear();
        Probe::AddressBar(m_win)->insertPlainText(QStringLiteral("a\nb"));
        QCOMPARE(Probe::AddressBar(m_win)->toPlainText(), QStringLiteral("ab"));
        QCOMPARE(Probe::AddressBar(m_win)->document()->blockCount(), 1);
    }

private:
    // root > mid > cur > kid, mid > sib; cur current with an instance.
    void buildTree() { QVERIFY(m_fx.BuildPageTree()); }
    TWebTreeNode *node(const QString &caption) { return m_fx.Node(caption); }
    int countNodes() { return m_fx.NodeCount(); }
    QStackedLayout *stack() { return m_fx.Stack(); }

    TWindowFixture m_fx;
    // Simulated Ctrl key, read by the modifier source that initTestCase() installs.
    bool m_ctrl = false;
    // Obtained from the fixture for each test and closed through it, so it is not deleted here.
    TMainWin *m_win = nullptr;
};

// Supplies main(). The test class is declared in this source file, so its moc output has to be
// included after it.
QTEST_MAIN(TestInstances)
#include "tst_instances.moc"
