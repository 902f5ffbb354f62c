// F7 on the real engine: the links of the page's selection become unread
// nodes under the current node, in document order, and nothing navigates.

#include "shell/mainwin.h"
#include "support/enginetestmain.h"
#include "support/testhttpserver.h"
#include "support/windowprobe.h"
#include "tree/webtreenode.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/webframe.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QWebEnginePage>
#include <QWebEngineScript>

using namespace Qt::StringLiterals;

namespace {
// Each data row puts a selection into a page loaded from a local test server, triggers the
// pre-read action and compares the current node's children with the expected paths. The server and
// its page are made once in initTestCase, while init and cleanup make and delete a main window
// around every row. A row starts only after the page has loaded, because both the selection script
// and the action need its document. Page loading, the script and the new nodes are awaited, up to
// this many milliseconds each.
constexpr int Timeout = 20000;
} // namespace

class TestPreReadE2E : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Messages are collected here so that a row can require that none were raised. The lambda
        // captures this test object, which outlives each window.
        TMainWin::ShowError = [this](QWidget *, const QString &text) { m_errors << text; };
        m_server = new TestHttpServer(this);
        // The first paragraph lists c, a, b, so that sorted children would differ from document
        // order. The text after the last link in p3 gives the cut selection a place to end.
        m_server->setPage(u"/page"_s,
                          "<html><head><title>Page</title></head><body>"
                          "<p id=p1>Read <a href='/c'>c</a>, then <a href='/a'>a</a>, "
                          "then <a href='/b'>b</a>.</p>"
                          "<p id=p2>Twice: <a href='/same'>one</a> and <a href='/same'>two</a>.</p>"
                          "<p id=p3>Cut <a id=cut href='/cut'>long link text</a> "
                          "<a href='/whole'>whole</a> end</p>"
                          "<p>Last <a href='/last'>last link</a></p></body></html>");
    }

    void init()
    {
        m_errors.clear();
        m_win = new TMainWin;
        m_win->resize(900, 600);
        m_win->show();
        m_win->Keeper()->NewInstance(false);
        const QString page = url(u"/page"_s);
        Probe::AddressBar(m_win)->setPlainText(page);
        QVERIFY(Probe::PressEnter(m_win));
        // The null test comes first because there may be no current node yet while this polls.
        QTRY_VERIFY_WITH_TIMEOUT(m_win->CurrentNode() && m_win->CurrentNode()->Caption() == u"Page"_s, Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_win->CurrentNode()->WebFrame()->Web1()->hasDocument(), Timeout);
    }
    void cleanup() { delete m_win; }

    void selectionBecomesUnreadNodes_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QStringList>("expected");
        // Each range row fills %1 with statements that set the ends of r. Old ranges are removed
        // first, so r is the whole selection.
        const QString range = u"var r = document.createRange(); %1; "
                              "var s = getSelection(); s.removeAllRanges(); s.addRange(r);"_s;
        QTest::newRow("paragraph with three links")
                << range.arg(u"r.selectNodeContents(document.getElementById('p1'))"_s)
                << QStringList{u"/c"_s, u"/a"_s, u"/b"_s};
        // Two anchors share one address, and a single node is expected for them.
        QTest::newRow("two links to one address")
                << range.arg(u"r.selectNodeContents(document.getElementById('p2'))"_s) << QStringList{u"/same"_s};
        // Offset 5 starts the range after "long ", so /cut is only partly selected and gives no
        // node. The end, offset 2 in " end", lies past /whole, which is selected in full.
        QTest::newRow("selection cuts a link's text")
                << range.arg(u"var p = document.getElementById('p3'); "
                             "r.setStart(document.getElementById('cut').firstChild, 5); r.setEnd(p.lastChild, 2)"_s)
                << QStringList{u"/whole"_s};
        QTest::newRow("select all")
                << u"document.execCommand('selectAll')"_s
                << QStringList{u"/c"_s, u"/a"_s, u"/b"_s, u"/same"_s, u"/cut"_s, u"/whole"_s, u"/last"_s};
    }
    void selectionBecomesUnreadNodes()
    {
        QFETCH(QString, select);
        QFETCH(QStringList, expected);
        TWebTreeNode *current = m_win->CurrentNode();
        auto *control = static_cast<TRestrictedWebBrowser *>(current->WebFrame()->Web1());
        bool selected = false;
        // The script runs asynchronously and the callback sets the flag, so the action below
        // cannot run before the selection exists. The application world has its own script
        // variables but shares the page's document and selection.
        control->page()->runJavaScript(select + u"; 0"_s, QWebEngineScript::ApplicationWorld,
                                       [&selected](const QVariant &) { selected = true; });
        QTRY_VERIFY_WITH_TIMEOUT(selected, Timeout);

        Probe::Action(m_win, u"aPreReadSelection"_s)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(current->ChildCount(), expected.size(), Timeout);
        // Comparing by index checks the order as well as the addresses.
        for (int i = 0; i < expected.size(); ++i) {
            TWebTreeNode *child = current->ChildNode(i);
            QCOMPARE(child->URL(), url(expected.at(i)));
            QVERIFY(child->Unread());
        }
        QVERIFY(current->Expanded());
        QVERIFY(m_errors.isEmpty());
        // Nothing navigated: the page and the current node are the same.
        QCOMPARE(m_win->CurrentNode(), current);
        QCOMPARE(current->WebFrame()->Location(), url(u"/page"_s));
        QCOMPARE(control->page()->url().toString(), url(u"/page"_s));
        // The first link's address was never requested from the server, so its node was made
        // without loading it.
        QVERIFY(!m_server->requests().contains(expected.first()));
    }

private:
    QString url(const QString &path) const { return m_server->url(path).toString(); }

    // Owned by this test object as its QObject parent, unlike the window, which cleanup deletes.
    TestHttpServer *m_server = nullptr;
    TMainWin *m_win = nullptr;
    QStringList m_errors;
};

VL_ENGINE_TEST_MAIN(TestPreReadE2E)
#include "tst_preread_e2e.moc"
