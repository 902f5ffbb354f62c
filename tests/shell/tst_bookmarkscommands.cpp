// Bookmarks files in the window: Import bookmarks... makes one branch of
// folders and unread links and loads nothing, reading the file while the
// window answers; a broken file adds nothing or what can be read, the branch
// reaches the store whole and comes back after a restart, a folder picked in
// the tree opens nothing, and a branch exported as a bookmarks file comes
// back with its shape.

#include "shell/mainwin.h"
#include "shell/treecommands.h"
#include "store/sessionjournal.h"
#include "support/dialoganswers.h"
#include "support/storefixture.h"
#include "support/windowfixture.h"
#include "support/windowprobe.h"
#include "tree/bookmarkstree.h"
#include "tree/nodemodel.h"
#include "tree/webtreenode.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace {

QString samplePath()
{
    QString path = qEnvironmentVariable("VL_SOURCE_DIR") + u"/tests/tree/data/bookmarks-sample.html"_s;
    if (!QFile::exists(path))
        path = QFINDTESTDATA("../tree/data/bookmarks-sample.html");
    return path;
}

// The branch below node (node itself left out), one line a node: its depth,
// then "folder" and the caption, or the caption and the address.
QStringList shape(TWebTreeNode *node)
{
    QStringList lines;
    TNodeModel::ForEachInBranch(node, [&](TWebTreeNode *n, int depth) {
        if (n == node)
            return;
        const QString indent(depth - 1, u' ');
        lines.append(indent
                     + (n->IsFolder() ? QString(u"[folder] "_s + n->Caption())
                                      : QString(n->Caption() + u" <"_s + n->URL() + u'>')));
    });
    return lines;
}

// Import bookmarks... in window: true once its file has been read and the
// import has ended.
bool importBookmarks(TMainWin *window)
{
    QSignalSpy ended(Probe::Child<TTreeCommands>(window, u"TreeCommands"_s),
                     &TTreeCommands::bookmarksImportEnded);
    Probe::Trigger(window, u"aImportBookmarks"_s);
    return QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000) && ended.size() == 1;
}

int navigations()
{
    int count = 0;
    for (const FakeBrowserControl *control : FakeBrowserControl::all())
        count += int(control->navigations.size());
    return count;
}

// The sample file imported: one folder named after the file holding its
// three top entries; the bookmarklet is left out.
const QStringList sampleShape{
    u"[folder] bookmarks-sample"_s,
    u" [folder] Bookmarks Toolbar"_s,
    u"  News & Weather <https://news.example.org/>"_s,
    u"  [folder] Work"_s,
    u"   Wiki \u2014 Main Page <https://intranet.example.com/wiki/Main_Page?action=view&lang=en>"_s,
    u"   [folder] Tickets"_s,
    u"    Open tickets <mine> <https://tracker.example.com/q?status=open&owner=me>"_s,
    u" [folder] Other Bookmarks"_s,
    u"  Stra\u00dfe & Caf\u00e9 <https://www.example.de/stra%C3%9Fe>"_s,
    // Addresses are kept encoded, the host in ASCII.
    u"  \u65e5\u672c\u8a9e\u306e\u30da\u30fc\u30b8 \U0001F338 <https://xn--r8jz45g.jp/%E3%83%91%E3%82%B9>"_s,
    u"  Search <https://search.example.com/search?q=%25s>"_s,
    u"  [folder] Empty"_s,
    u"  https://untitled.example.com/ <https://untitled.example.com/>"_s,
    u" Example Domain <https://www.example.com/>"_s,
};

} // namespace

class TestBookmarksCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void importMakesOneUnreadBranch();
    void fileReadWhileWindowAnswers();
    void goneWhileFileRead_data();
    void goneWhileFileRead();
    void brokenFiles_data();
    void brokenFiles();
    void branchKeptWholeAcrossRestart();
    void folderOpensNothing_data();
    void folderOpensNothing();
    void deleteChildrenOfFolderKeepsPage();
    void exportedBranchComesBack();

private:
    QString writeFile(const QString &name, const QByteArray &data);

    TWindowFixture m_fx;
    QPointer<TMainWin> m_window;
    QTemporaryDir m_dir;
    QString m_chosen;
    QStringList m_errors;
};

void TestBookmarksCommands::initTestCase()
{
    TWindowFixture::UseFakeControl();
    TTreeCommands::ChooseBookmarksFile = [this](QWidget *, const auto &chosen) {
        chosen(m_chosen);
    };
    TMainWin::ShowError = [this](QWidget *, const QString &text) { m_errors.append(text); };
    QVERIFY(QFile::exists(samplePath()));
}

void TestBookmarksCommands::init()
{
    m_window = m_fx.Open();
    QVERIFY(m_fx.Show());
    m_errors.clear();
    AnswerDialogs([](QDialog *) { return int(QDialog::Rejected); });
}

void TestBookmarksCommands::cleanup() { m_fx.Close(); }

QString TestBookmarksCommands::writeFile(const QString &name, const QByteArray &data)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
    return path;
}

void TestBookmarksCommands::importMakesOneUnreadBranch()
{
    QVERIFY(Probe::Child<QMenu>(m_window, u"OtherMenu"_s)->actions().contains(Probe::Action(m_window, u"aImportBookmarks"_s)));
    QCOMPARE(Probe::Action(m_window, u"aImportBookmarks"_s)->text(), u"Import bookmarks..."_s);
    // A page on screen, whose node is the one the menu is opened on.
    TWebTreeNode *target = m_fx.Add(nullptr, u"http://target/"_s, u"T"_s);
    QVERIFY(Probe::SelectNode(m_window, target));
    QWidget *page = m_fx.Stack()->currentWidget();
    const QString address = Probe::AddressBar(m_window)->toPlainText();
    const int loads = navigations();
    QVERIFY(Probe::OpenContextMenu(m_window, target));

    QSignalSpy inserted(m_window->Nodes(), &QAbstractItemModel::rowsInserted);
    m_chosen = samplePath();
    QVERIFY(importBookmarks(m_window));
    QCOMPARE(shape(target), sampleShape);
    QCOMPARE(m_errors, QStringList{ u"1 bookmark was skipped: only web addresses are imported, no scripts, data, "
                                    "local files or links without an address."_s });
    // One insertion, under the node of the menu, which shows it.
    QCOMPARE(inserted.size(), 1);
    QVERIFY(target->Expanded());
    TNodeModel::ForEachInBranch(target->ChildNode(0), [](TWebTreeNode *n, int) {
        QCOMPARE(n->Unread(), !n->IsFolder());
        QCOMPARE(n->ImageIndex(), n->IsFolder() ? int(TWebTreeNode::FolderImage) : int(TWebTreeNode::UnreadImage));
    });
    // Nothing loaded, nothing selected: the page, its node and the address
    // stay.
    QCoreApplication::processEvents();
    QVERIFY(!Probe::SelectionPending(m_window));
    QCOMPARE(navigations(), loads);
    QCOMPARE(m_window->CurrentNode(), target);
    QCOMPARE(Probe::Tree(m_window)->CurrentNode(), target);
    QCOMPARE(m_fx.Stack()->currentWidget(), page);
    QCOMPARE(Probe::AddressBar(m_window)->toPlainText(), address);

    // A folder has no address to copy and is never unread.
    for (const QString &caption : { u"Work"_s, u"Search"_s }) {
        TWebTreeNode *node = m_fx.Node(caption);
        QVERIFY(Probe::OpenContextMenu(m_window, node));
        for (const QString &action : { u"aCopyURL"_s, u"aCopyHTML"_s, u"aMarkUnread"_s })
            QCOMPARE(Probe::Action(m_window, action)->isEnabled(), !node->IsFolder());
    }

    // Over empty space: the last root node.
    m_chosen = writeFile(u"one.html"_s, "<!DOCTYPE NETSCAPE-Bookmark-file-1><DL><DT><A HREF=\"http://one/\">One</A></DL>");
    QVERIFY(Probe::OpenContextMenu(m_window, nullptr));
    QVERIFY(importBookmarks(m_window));
    QCOMPARE(m_window->Nodes()->RootCount(), 2);
    QCOMPARE(m_window->Nodes()->Root(1)->Caption(), u"One"_s);
    QVERIFY(m_window->Nodes()->Root(1)->Unread());
}

// The command returns before the file is read: the window says it is
// busy, its events run, and the branch arrives after.
void TestBookmarksCommands::fileReadWhileWindowAnswers()
{
    TWebTreeNode *target = m_fx.Add(nullptr, u"http://target/"_s, u"T"_s);
    QVERIFY(Probe::OpenContextMenu(m_window, target));
    QSignalSpy ended(Probe::Child<TTreeCommands>(m_window, u"TreeCommands"_s),
                     &TTreeCommands::bookmarksImportEnded);
    m_chosen = samplePath();
    Probe::Trigger(m_window, u"aImportBookmarks"_s);
    QCOMPARE(target->ChildCount(), 0);
    auto *busy = Probe::Child<QLabel>(m_window, u"StatusImport"_s);
    QVERIFY(busy->isVisible());
    QCOMPARE(busy->text(), u"Importing bookmarks..."_s);
    QCOMPARE(m_window->cursor().shape(), Qt::BusyCursor);

    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(shape(target), sampleShape);
    QCOMPARE(m_errors.size(), 1); // the bookmarklet left out
    QVERIFY(!busy->isVisible());
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
}

// The node the import goes under, or the whole window, goes while the file
// is read: nothing is added to another node, nothing touches what went.
void TestBookmarksCommands::goneWhileFileRead_data()
{
    QTest::addColumn<bool>("windowCloses");
    QTest::newRow("node deleted") << false;
    QTest::newRow("window closed") << true;
}

void TestBookmarksCommands::goneWhileFileRead()
{
    QFETCH(bool, windowCloses);
    TWebTreeNode *target = m_fx.Add(nullptr, u"http://target/"_s, u"T"_s);
    QVERIFY(Probe::OpenContextMenu(m_window, target));
    QSignalSpy ended(Probe::Child<TTreeCommands>(m_window, u"TreeCommands"_s),
                     &TTreeCommands::bookmarksImportEnded);
    m_chosen = samplePath();
    Probe::Trigger(m_window, u"aImportBookmarks"_s);
    if (windowCloses) {
        const auto *reading = m_window->findChild<QFutureWatcher<TBookmarksBranch> *>();
        QVERIFY(reading);
        QFuture<TBookmarksBranch> future = reading->future();
        // Closed at once, before the worker's word can arrive: the reading
        // is told to stop, and nothing hears of it.
        m_window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_window);
        QVERIFY(future.isCanceled());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(m_errors, QStringList());
        return;
    }
    m_window->Nodes()->RemoveNode(target);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(m_window->Nodes()->NodeCount(), 0);
    QCOMPARE(m_errors,
             QStringList{ u"The node the bookmarks were to go under was deleted while the file was "
                          "read; nothing was imported."_s });
}

// A file that is no bookmarks file, or one that browsers would still read:
// a message and nothing added, or what can be read.
void TestBookmarksCommands::brokenFiles_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message"); // the start of the one message; empty: none
    QTest::addColumn<QStringList>("expected");

    const QByteArray doctype = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n";
    QTest::newRow("empty") << QByteArray() << u"The file is empty; nothing was imported."_s << QStringList();
    QTest::newRow("plain list") << "http://a/\nhttp://b/\n"_ba << u"The file is not a bookmarks file"_s
                                << QStringList();
    QTest::newRow("web page") << "<html><body><p>Hello <a href=\"http://a/\">a</a></body></html>"_ba
                              << u"The file is not a bookmarks file"_s << QStringList();
    QTest::newRow("binary") << "<DL>\0\x01\x02"_ba << u"The file is not a bookmarks file"_s << QStringList();
    QTest::newRow("no entries") << doctype + "<H1>Bookmarks</H1><DL><p></DL>" << u"The file holds no bookmarks"_s
                                << QStringList();
    QTest::newRow("only scripts") << doctype + "<DL><DT><A HREF=\"javascript:alert(1)\">x</A>"
                                               "<DT><A HREF=\"data:text/html,x\">y</A></DL>"
                                  << u"The file holds no web addresses"_s << QStringList();
    // Lists left open close at the end of the file.
    QTest::newRow("unclosed lists")
            << doctype + "<DL><DT><H3>F</H3><DL><DT><A HREF=\"http://a/\">A</A><DT><H3>G</H3><DL><DT><A HREF=\"http://b/\">B"
            << QString() << QStringList{ u"[folder] F"_s, u" A <http://a/>"_s, u" [folder] G"_s, u"  B <http://b/>"_s };
    // Windows-1252 without a word about it, as older exporters wrote.
    QTest::newRow("8-bit file") << doctype + "<DL><DT><A HREF=\"http://a/caf\xe9\">Caf\xe9</A></DL>"
                                << QString() << QStringList{ u"Caf\u00e9 <http://a/caf%C3%A9>"_s };
    // Folders deeper than the limit are not made: what they hold goes into
    // the deepest one made.
    QByteArray deep = doctype + "<DL>";
    QStringList deepShape;
    for (int i = 0; i < 200; ++i) {
        deep += "<DT><H3>" + QByteArray::number(i) + "</H3><DL>";
        if (i < MaxBookmarkDepth)
            deepShape.append(QString(i, u' ') + u"[folder] "_s + QString::number(i));
    }
    deep += "<DT><A HREF=\"http://deep/\">Deep</A>";
    deepShape.append(QString(MaxBookmarkDepth, u' ') + u"Deep <http://deep/>"_s);
    QTest::newRow("deep nesting") << deep << QString() << deepShape;
    // Larger than the limit: refused by its size, before it is read.
    QTest::newRow("too large") << "too large"_ba << u"The file is too large for a bookmarks file"_s << QStringList();
}

void TestBookmarksCommands::brokenFiles()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    QFETCH(QStringList, expected);
    m_chosen = writeFile(u"broken.html"_s, data);
    if (data == "too large") {
        QFile file(m_chosen);
        QVERIFY(file.resize(128 * 1024 * 1024 + 1));
    }
    TWebTreeNode *target = m_fx.Add(nullptr, u"http://target/"_s, u"T"_s);
    QVERIFY(Probe::OpenContextMenu(m_window, target));
    QVERIFY(importBookmarks(m_window));
    QCOMPARE(shape(target), expected);
    if (message.isEmpty()) {
        QCOMPARE(m_errors, QStringList());
    } else {
        QCOMPARE(m_errors.size(), 1);
        QVERIFY2(m_errors.first().startsWith(message), qPrintable(m_errors.first()));
        QVERIFY2(m_errors.first().endsWith(u"nothing was imported."_s), qPrintable(m_errors.first()));
    }
}

// The import is one change of the tree, written in one batch; after a
// restart the folders are there with their captions and shape, and a folder
// that was selected opens nothing at the start.
void TestBookmarksCommands::branchKeptWholeAcrossRestart()
{
    m_fx.Close();
    TTempStore temp;
    std::unique_ptr<TStoreWriter> writer = temp.CreateWriter();
    QVERIFY(writer);
    QPointer<TMainWin> window = new TMainWin;
    window->KeepSession(writer.release());
    window->resize(800, 600);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    TNodeModel *nodes = window->Nodes();
    QSignalSpy inserted(nodes, &QAbstractItemModel::rowsInserted);
    m_chosen = samplePath();
    QVERIFY(Probe::OpenContextMenu(window, nullptr));
    QVERIFY(importBookmarks(window));
    QCOMPARE(inserted.size(), 1);
    TWebTreeNode *root = nodes->Root(0);
    const QStringList imported = shape(root);
    const QList<TNodeRecord> records = nodes->Records();
    Probe::Tree(window)->SetCurrentNode(root);
    QTRY_VERIFY(!Probe::SelectionPending(window));
    QCOMPARE(window->CurrentNode(), nullptr);
    delete window;

    TStoredSession stored;
    QVERIFY(temp.ReadBack(&stored));
    QCOMPARE(stored.nodes, records);
    QCOMPARE(stored.session.selectedId, records.first().id);
    const int loads = navigations();
    window = new TMainWin;
    QVERIFY(window->RestoreSession(stored));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    QCOMPARE(Probe::Tree(window)->CurrentNode(), window->Nodes()->Root(0));
    QCOMPARE(shape(window->Nodes()->Root(0)), imported);
    QCOMPARE(window->Nodes()->Root(0)->ImageIndex(), int(TWebTreeNode::FolderImage));
    QCOMPARE(navigations(), loads);
    QCOMPARE(window->CurrentNode(), nullptr);
    delete window;
}

// A folder picked in the tree in any way the user picks a node: the page
// on screen, the current node and the address bar stay, nothing loads.
void TestBookmarksCommands::folderOpensNothing_data()
{
    QTest::addColumn<QString>("how");
    for (const char *how : { "click", "double click", "keys", "back", "found by the filter" })
        QTest::newRow(how) << QString::fromLatin1(how);
}

void TestBookmarksCommands::folderOpensNothing()
{
    QFETCH(QString, how);
    TNodeModel *nodes = m_window->Nodes();
    TWebTreeNode *folder = nodes->AddBranch(nullptr, { { 0, {}, u"Folder"_s, 0, false, true },
                                                       { 1, u"http://a.test/"_s, u"a"_s, 0, true, false },
                                                       { 1, u"http://b.test/"_s, u"b"_s, 0, true, false } });
    QVERIFY(folder);
    TWebTreeNode *page = folder->ChildNode(0);
    QVERIFY(Probe::SelectNode(m_window, page));
    QWidget *onScreen = m_fx.Stack()->currentWidget();
    const QString address = Probe::AddressBar(m_window)->toPlainText();
    const int loads = navigations();
    TNodeTreeView *view = Probe::Tree(m_window);

    if (how == u"found by the filter") {
        // Picked among the finds: no find bar on the page either.
        Probe::Trigger(m_window, u"aFilterTree"_s);
        QTest::keyClicks(Probe::Child<QLineEdit>(m_window, u"edtTreeFilter"_s), u"folder"_s);
        view = Probe::ShownTree(m_window);
        QVERIFY(view != Probe::Tree(m_window));
    }
    if (how == u"back") {
        m_window->Step(-1);
    } else if (how == u"keys") {
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Return);
    } else {
        const std::optional<QPoint> point = Probe::RowPoint(view, folder);
        QVERIFY(point);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, *point);
        if (how == u"double click") {
            QTRY_VERIFY(!Probe::SelectionPending(m_window));
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, *point);
        }
    }
    QTRY_COMPARE(view->CurrentNode(), folder);
    QTRY_VERIFY(!Probe::SelectionPending(m_window));
    QCOMPARE(m_window->CurrentNode(), page);
    QCOMPARE(m_fx.Stack()->currentWidget(), onScreen);
    QCOMPARE(Probe::AddressBar(m_window)->toPlainText(), address);
    QCOMPARE(navigations(), loads);
    QVERIFY(!folder->WebFrame());
    QVERIFY(!folder->Unread());
    for (const FakeBrowserControl *control : FakeBrowserControl::all())
        QCOMPARE(control->findTextSearched, QString());
}

// Delete children on a folder whose child is the current node: the folder
// cannot take the page over, which stays on screen as the window's own.
void TestBookmarksCommands::deleteChildrenOfFolderKeepsPage()
{
    TWebTreeNode *folder = m_window->Nodes()->AddBranch(
            nullptr, { { 0, {}, u"F"_s, 0, false, true }, { 1, u"http://a.test/"_s, u"a"_s, 0, true, false } });
    QVERIFY(folder);
    QVERIFY(Probe::SelectNode(m_window, folder->ChildNode(0)));
    QWidget *onScreen = m_fx.Stack()->currentWidget();
    const QString address = Probe::AddressBar(m_window)->toPlainText();
    const int loads = navigations();
    QVERIFY(Probe::OpenContextMenu(m_window, folder));
    Probe::Tree(m_window)->setFocus();
    QTRY_VERIFY(Probe::Tree(m_window)->hasFocus());
    Probe::Trigger(m_window, u"aDeleteChildren"_s);
    QCOMPARE(folder->ChildCount(), 0);
    QTRY_VERIFY(!Probe::SelectionPending(m_window));
    QCOMPARE(m_window->CurrentNode(), nullptr);
    QVERIFY(!folder->WebFrame());
    QCOMPARE(m_fx.Stack()->currentWidget(), onScreen);
    QCOMPARE(m_window->WebFrame(), onScreen);
    QCOMPARE(Probe::AddressBar(m_window)->toPlainText(), address);
    QCOMPARE(navigations(), loads);
}

// Export list of children as a bookmarks file, imported again: the same
// folders, captions and addresses. A name typed without an extension gets
// ".html".
void TestBookmarksCommands::exportedBranchComesBack()
{
    m_chosen = samplePath();
    QVERIFY(Probe::OpenContextMenu(m_window, nullptr));
    QVERIFY(importBookmarks(m_window));
    TNodeModel *nodes = m_window->Nodes();
    TWebTreeNode *imported = nodes->Root(0);
    // A page with pages below it becomes a folder holding its own address
    // first.
    TWebTreeNode *page = nodes->AddNode(imported, u"http://page/"_s, u"Page & co"_s, {});
    nodes->AddNode(page, u"http://page/child"_s, u"Child"_s, {});

    const QString typed = m_dir.filePath(u"exported"_s);
    int dialogs = 0;
    AnswerDialogs([&](QDialog *dialog) {
        ++dialogs;
        auto *save = qobject_cast<QFileDialog *>(dialog);
        if (!save)
            return int(QDialog::Rejected);
        [&] { QCOMPARE(save->nameFilters().size(), 5); }();
        save->selectFile(typed);
        save->selectNameFilter(save->nameFilters().last());
        return int(QDialog::Accepted);
    });
    QVERIFY(Probe::OpenContextMenu(m_window, imported));
    Probe::Trigger(m_window, u"aExportChildren"_s);
    QCOMPARE(dialogs, 1);
    QCOMPARE(m_errors.size(), 1); // the import's skipped bookmarklet
    QVERIFY(!QFile::exists(typed));
    QVERIFY(QFile::exists(typed + u".html"_s));

    m_chosen = typed + u".html"_s;
    QVERIFY(Probe::OpenContextMenu(m_window, nullptr));
    QVERIFY(importBookmarks(m_window));
    QCOMPARE(m_errors.size(), 1);
    QStringList expected = shape(imported);
    expected.removeLast();
    expected.removeLast();
    expected += { u"[folder] Page & co"_s, u" Page & co <http://page/>"_s, u" Child <http://page/child>"_s };
    // The exported file's top entries come back in a folder named after it.
    QCOMPARE(nodes->Root(1)->Caption(), u"exported"_s);
    QCOMPARE(shape(nodes->Root(1)), expected);
}

QTEST_MAIN(TestBookmarksCommands)
#include "tst_bookmarkscommands.moc"
