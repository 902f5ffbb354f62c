// Navigations as real sites make them, on the real engine against pages
// served on 127.0.0.1: server redirects, moves within a document, and script
// navigations after a window command. Each page gets one node, and no node
// is overwritten.

#include "base/vldata.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "support/enginetestmain.h"
#include "support/testhttpserver.h"
#include "support/windowprobe.h"
#include "support/xkeys.h"
#include "tree/webtreenode.h"
#include "web/downloadlist.h"
#include "web/engine/enginedownloads.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/webframe.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

#include <algorithm>
#include <QPointer>
#include <QWebEnginePage>

namespace {
constexpr int Timeout = 20000;

QWebEnginePage *pageOf(TWebFrame *frame) { return static_cast<TRestrictedWebBrowser *>(frame->Web1())->page(); }

void runScript(TWebFrame *frame, const QString &script) { pageOf(frame)->runJavaScript(script); }

QStringList allAddresses(const TNodeModel *tree)
{
    QStringList urls;
    tree->ForEachNode([&](TWebTreeNode *node, int) { urls << node->URL(); });
    return urls;
}
} // namespace

class TestNavigationE2E : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_server = new TestHttpServer(this);
        m_server->setPage(u"/a"_qs,
                          "<html><head><title>Page A</title></head><body>"
                          "<a id=r301 href='/r301'>301</a> <a id=r302 href='/r302'>302</a> "
                          "<a id=r307 href='/r307'>307</a> <a id=chain href='/chain'>chain</a> "
                          "<a id=frag href='#sec'>section</a> <a id=b href='/b'>b</a>"
                          "<p style='height:3000px'></p><h2 id=sec>Section</h2></body></html>");
        m_server->setPage(u"/b"_qs, "<html><head><title>Page B</title></head><body>b</body></html>");
        m_server->setPage(u"/d"_qs, "<html><head><title>Page D</title></head><body>d</body></html>");
        m_server->setRedirect(u"/r301"_qs, 301, "/d");
        m_server->setRedirect(u"/r302"_qs, 302, "/d");
        m_server->setRedirect(u"/r307"_qs, 307, "/d");
        m_server->setRedirect(u"/chain"_qs, 301, "/r302");
        m_server->setPage(u"/file"_qs, QByteArray(2000, 'x'), "application/octet-stream",
                          "Content-Disposition: attachment; filename=file.bin\r\n");
        m_server->setRedirect(u"/empty"_qs, 204, "/b");
        m_server->setPage(u"/storm"_qs,
                          "<html><head><title>storm</title></head><body><script>var n = 0;"
                          "setInterval(function () { document.title = 't' + (++n); }, 1);</script>"
                          "<a id=b href='/b'>b</a></body></html>");
        TEngineDownloads::ChooseSaveFile = [this](QWidget *, const QString &, auto answer) {
            answer(m_saveAs.isEmpty() ? m_downloads.filePath(u"saved.bin"_qs) : m_saveAs);
            return nullptr;
        };

        m_win = new TMainWin;
        m_win->resize(900, 600);
        m_win->show();
        QVERIFY(QTest::qWaitForWindowActive(m_win));
        m_win->CreateInitialInstance();
    }
    void cleanup()
    {
        TEngineDownloads::ChooseSaveFile = nullptr;
        m_saveAs.clear();
        SetModifierSource({});
        delete m_win;
        delete m_server;
    }

    // A link whose address redirects: one child node, holding the final
    // address and title.
    void redirectedLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("301") << u"r301"_qs;
        QTest::newRow("302") << u"r302"_qs;
        QTest::newRow("307") << u"r307"_qs;
        QTest::newRow("chain of two") << u"chain"_qs;
    }
    void redirectedLink()
    {
        QFETCH(QString, link);
        TWebTreeNode *a = openTyped(u"/a"_qs, 13);
        QVERIFY(a);
        runScript(a->WebFrame(), u"document.getElementById('%1').click()"_qs.arg(link));
        QTRY_COMPARE_WITH_TIMEOUT(a->ChildCount(), 1, Timeout);
        auto *d = a->ChildNode(0);
        QCOMPARE(m_win->CurrentNode(), d);
        QTRY_COMPARE_WITH_TIMEOUT(d->Caption(), u"Page D"_qs, Timeout);
        QCOMPARE(d->URL(), url(u"/d"_qs));
        QCOMPARE(d->ChildCount(), 0);
        QCOMPARE(Probe::AddressBar(m_win)->toPlainText(), url(u"/d"_qs));
        QCOMPARE(allAddresses(m_win->Nodes()), (QStringList{url(u"/a"_qs), url(u"/d"_qs)}));
    }

    // A typed redirecting address, with Enter and with Ctrl+Enter while Ctrl
    // is still held: one root node with the final address; the Ctrl decision
    // is not taken again for the redirect.
    void typedRedirect_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<char>("key");
        QTest::newRow("enter 301") << u"/r301"_qs << char(13);
        QTest::newRow("ctrl+enter 302") << u"/r302"_qs << char(10);
        QTest::newRow("ctrl+enter chain") << u"/chain"_qs << char(10);
    }
    void typedRedirect()
    {
        QFETCH(QString, path);
        QFETCH(char, key);
        if (key == 10)
            SetModifierSource([] { return Qt::KeyboardModifiers(Qt::ControlModifier); });
        TWebTreeNode *d = openTyped(path, key);
        QVERIFY(d);
        QTRY_COMPARE_WITH_TIMEOUT(d->Caption(), u"Page D"_qs, Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(d->URL(), url(u"/d"_qs), Timeout);
        QVERIFY(!d->Unread());
        QCOMPARE(d->ChildCount(), 0);
        QCOMPARE(allAddresses(m_win->Nodes()), QStringList(url(u"/d"_qs)));
    }

    // A move within the document (a fragment link, a pushState entry) gets a
    // child node; going back to the parent node through the tree is a jump
    // within the document, and the next link makes a new child: the parent
    // keeps its address and title.
    void jumpWithinDocumentThenLink_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<QString>("movedTo");
        QTest::newRow("fragment") << u"document.getElementById('frag').click()"_qs << u"/a#sec"_qs;
        QTest::newRow("pushState") << u"history.pushState({}, '', '/a/pushed')"_qs << u"/a/pushed"_qs;
    }
    void jumpWithinDocumentThenLink()
    {
        QFETCH(QString, move);
        QFETCH(QString, movedTo);
        TWebTreeNode *a = openTyped(u"/a"_qs, 13);
        QVERIFY(a);
        TWebFrame *frame = a->WebFrame();
        runScript(frame, move);
        QTRY_COMPARE_WITH_TIMEOUT(a->ChildCount(), 1, Timeout);
        TWebTreeNode *moved = a->ChildNode(0);
        QTRY_COMPARE_WITH_TIMEOUT(moved->URL(), url(movedTo), Timeout);
        QCOMPARE(m_win->CurrentNode(), moved);
        QTRY_COMPARE_WITH_TIMEOUT(moved->Caption(), u"Page A"_qs, Timeout);

        Probe::Tree(m_win)->SetCurrentNode(a);
        QTRY_COMPARE_WITH_TIMEOUT(m_win->CurrentNode(), a, Timeout);
        QCOMPARE(a->WebFrame(), frame);
        QTRY_COMPARE_WITH_TIMEOUT(pageOf(frame)->url().toString(), url(u"/a"_qs), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!frame->HistoryJumpPending, Timeout);
        expectShown(a, u"Page A"_qs);

        runScript(frame, u"document.getElementById('b').click()"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(a->ChildCount(), 2, Timeout);
        TWebTreeNode *b = a->ChildNode(1);
        QTRY_COMPARE_WITH_TIMEOUT(b->Caption(), u"Page B"_qs, Timeout);
        QCOMPARE(b->URL(), url(u"/b"_qs));
        QCOMPARE(a->URL(), url(u"/a"_qs));
        QCOMPARE(a->Caption(), u"Page A"_qs);
        QCOMPARE(moved->URL(), url(movedTo));
        expectShown(b, u"Page B"_qs);
    }

    // After Ctrl+T, delivered as X delivers it (Ctrl's release still carries
    // Ctrl), and no input after it, the parked page navigates by script: a
    // navigation, not a pre-read.
    void scriptNavigationAfterCtrlT()
    {
        TWebTreeNode *a = openTyped(u"/a"_qs, 13);
        QVERIFY(a);
        TWebFrame *frame = a->WebFrame();
        typeCtrlKeyAsX(m_win, Qt::Key_T);
        QVERIFY(m_win->WebFrame() && m_win->WebFrame() != frame);
        QCOMPARE(a->WebFrame(), frame);

        runScript(frame, u"location.href = '/b'"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(a->ChildCount(), 1, Timeout);
        TWebTreeNode *b = a->ChildNode(0);
        QVERIFY(!b->Unread());
        QCOMPARE(b->WebFrame(), frame);
        QTRY_COMPARE_WITH_TIMEOUT(b->Caption(), u"Page B"_qs, Timeout);
        QCOMPARE(m_win->Nodes()->RootCount(), 1);
    }

    // Navigations that never show a page (an attachment, a 204 answer) add
    // no node and move nothing: the page's node stays current, with the
    // caption and address of the page on screen, and the next link is its
    // child. A navigation that ends on an error page keeps its node.
    void navigationWithoutPage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("keepsNode");
        QTest::newRow("attachment by link") << u"link"_qs << u"/file"_qs << false;
        QTest::newRow("204 by link") << u"link"_qs << u"/empty"_qs << false;
        QTest::newRow("attachment typed, enter") << u"enter"_qs << u"/file"_qs << false;
        QTest::newRow("attachment typed, ctrl+enter") << u"ctrl+enter"_qs << u"/file"_qs << false;
        QTest::newRow("error page by link") << u"link"_qs << u"refused"_qs << true;
    }
    void navigationWithoutPage()
    {
        QFETCH(QString, how);
        QFETCH(QString, target);
        QFETCH(bool, keepsNode);
        QString address = url(target);
        if (target == u"refused") {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            address = u"http://127.0.0.1:%1/gone"_qs.arg(closed.serverPort());
        }
        TWebTreeNode *a = openTyped(u"/a"_qs, 13);
        QVERIFY(a);
        TWebFrame *frame = a->WebFrame();
        expectShown(a, u"Page A"_qs);

        // The instance that navigates; one made for Ctrl+Enter is released
        // when its navigation shows no page.
        QPointer<TWebFrame> navigating = frame;
        m_saveAs = m_downloads.filePath(u"%1.bin"_qs.arg(how));
        const qsizetype listed = TDownloadList::Instance().Entries().size();
        if (how == u"link") {
            runScript(frame, u"var l = document.createElement('a'); l.href = '%1';"
                             "document.body.appendChild(l); l.click();"_qs.arg(address));
        } else {
            if (how == u"ctrl+enter")
                SetModifierSource([] { return Qt::KeyboardModifiers(Qt::ControlModifier); });
            Probe::AddressBar(m_win)->setPlainText(address);
            Probe::PressEnter(m_win, how != u"enter");
            navigating = m_win->ActiveWebFrame();
        }
        // The navigation ends: with an error page, or without a page.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->requests().contains(QUrl(address).path()) || target == u"refused",
                                 Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!navigating || !pageOf(navigating)->isLoading(), Timeout);
        SetModifierSource({});
        if (keepsNode) {
            QTRY_COMPARE_WITH_TIMEOUT(a->ChildCount(), 1, Timeout);
            QCOMPARE(a->ChildNode(0)->URL(), address);
            QCOMPARE(m_win->CurrentNode(), a->ChildNode(0));
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(allAddresses(m_win->Nodes()), QStringList(url(u"/a"_qs)), Timeout);
        if (target == u"/file") {
            // The download is saved and listed, whenever the instance that
            // started it went.
            QTRY_COMPARE_WITH_TIMEOUT(TDownloadList::Instance().Entries().size(), listed + 1,
                                      Timeout);
            const quint64 id = TDownloadList::Instance().Entries().last().id;
            QTRY_COMPARE_WITH_TIMEOUT(TDownloadList::Instance().Find(id)->state,
                                      TDownloadEntry::Finished, Timeout);
            QCOMPARE(TDownloadList::Instance().Find(id)->path, m_saveAs);
            QCOMPARE(QFileInfo(m_saveAs).size(), 2000);
        }
        QCOMPARE(a->WebFrame(), frame);
        expectShown(a, u"Page A"_qs);
        QCOMPARE(Probe::Tree(m_win)->CurrentNode(), a);
        QCOMPARE(a->Caption(), u"Page A"_qs);

        runScript(frame, u"document.getElementById('b').click()"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(a->ChildCount(), 1, Timeout);
        TWebTreeNode *b = a->ChildNode(0);
        QTRY_COMPARE_WITH_TIMEOUT(b->Caption(), u"Page B"_qs, Timeout);
        expectShown(b, u"Page B"_qs);
    }

    // The link commands of the page's own context menu, chosen after a right
    // click on a link: an unread child, nothing fetched; a shown child in a
    // new instance, the page's instance parked; no pop-up either way.
    void pageMenuLinkCommands_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("text");
        QTest::newRow("as unread node") << int(QWebEnginePage::OpenLinkInNewTab) << u"Open link as unread node"_qs;
        QTest::newRow("in new browser instance")
                << int(QWebEnginePage::OpenLinkInNewWindow) << u"Open link in new browser instance"_qs;
    }
    void pageMenuLinkCommands()
    {
        QFETCH(int, action);
        QFETCH(QString, text);
        TWebTreeNode *a = openTyped(u"/a"_qs, 13);
        QVERIFY(a);
        TWebFrame *frame = a->WebFrame();
        auto *control = static_cast<TRestrictedWebBrowser *>(frame->Web1());
        QAction *command = pageOf(frame)->action(QWebEnginePage::WebAction(action));
        QCOMPARE(command->text(), text);

        // A right click on the link asks the engine for its menu.
        QVariant rect;
        pageOf(frame)->runJavaScript(u"var r = document.getElementById('b').getBoundingClientRect();"
                                     "[r.left + r.width / 2, r.top + r.height / 2]"_qs,
                                     [&rect](const QVariant &v) { rect = v; });
        QTRY_VERIFY_WITH_TIMEOUT(rect.isValid(), Timeout);
        const QPoint at(rect.toList().at(0).toInt(), rect.toList().at(1).toInt());
        QWidget *input = control->view()->focusProxy();
        QTest::mouseMove(input, at);
        QTest::mouseClick(input, Qt::RightButton, {}, at);
        QTRY_VERIFY_WITH_TIMEOUT(control->view()->lastContextMenuRequest()
                                         && control->view()->lastContextMenuRequest()->linkUrl()
                                                 == QUrl(url(u"/b"_qs)),
                                 Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu *>(QApplication::activePopupWidget()), Timeout);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu->actions().contains(command));
        menu->close();
        const QStringList requests = m_server->requests();
        command->trigger();

        QTRY_COMPARE_WITH_TIMEOUT(a->ChildCount(), 1, Timeout);
        TWebTreeNode *b = a->ChildNode(0);
        QCOMPARE(b->URL(), url(u"/b"_qs));
        QCOMPARE(frame->PopUpCount, 0);
        QVERIFY(Probe::InfoText(m_win).isEmpty());
        QCOMPARE(a->WebFrame(), frame);
        if (action == QWebEnginePage::OpenLinkInNewTab) {
            QVERIFY(b->Unread());
            QVERIFY(!b->WebFrame());
            QCOMPARE(m_win->CurrentNode(), a);
            // A request the page makes after the command has reached the
            // server: one for /b would have come first.
            pageOf(frame)->runJavaScript(u"fetch('/after-command')"_qs);
            QTRY_VERIFY_WITH_TIMEOUT(m_server->requests().mid(requests.size()).contains(u"/after-command"_qs),
                                     Timeout);
            QVERIFY(!m_server->requests().mid(requests.size()).contains(u"/b"_qs));
        } else {
            QCOMPARE(m_win->CurrentNode(), b);
            QVERIFY(b->WebFrame() && b->WebFrame() != frame);
            QTRY_COMPARE_WITH_TIMEOUT(b->Caption(), u"Page B"_qs, Timeout);
            QVERIFY(!b->Unread());
            expectShown(b, u"Page B"_qs);
            QCOMPARE(a->OverlayIndex(), 0);
            QCOMPARE(pageOf(frame)->url(), QUrl(url(u"/a"_qs)));
            QCOMPARE(m_win->findChildren<TMainWin *>().size(), 0);
        }
    }

    // A page that sets its title every millisecond: the window keeps
    // answering, selecting the parent shows the parent's page, and the
    // storm's titles never rename the parent.
    void titleStorm()
    {
        TWebTreeNode *a = openTyped(u"/a"_qs, 13);
        QVERIFY(a);
        TWebFrame *frame = a->WebFrame();
        runScript(frame, u"location.href = '/storm'"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(a->ChildCount(), 1, Timeout);
        TWebTreeNode *storm = a->ChildNode(0);
        QTRY_VERIFY_WITH_TIMEOUT(storm->Caption().startsWith(u't'), Timeout);
        QSignalSpy titles(m_win, &QWidget::windowTitleChanged);
        QTRY_VERIFY_WITH_TIMEOUT(titles.count() >= 3, Timeout);

        // Every caption the parent shows from now on.
        QStringList parentCaptions;
        QObject guard;
        connect(m_win->Nodes(), &QAbstractItemModel::dataChanged, &guard, [&](const QModelIndex &first) {
            if (m_win->Nodes()->NodeOf(first) == a)
                parentCaptions << a->Caption();
        });
        Probe::Tree(m_win)->SetCurrentNode(a);
        QTRY_COMPARE_WITH_TIMEOUT(m_win->CurrentNode(), a, Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(pageOf(m_win->ActiveWebFrame())->url().toString(), url(u"/a"_qs), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!m_win->ActiveWebFrame()->Leaving(), Timeout);
        expectShown(a, u"Page A"_qs);
        QCOMPARE(a->Caption(), u"Page A"_qs);
        for (const QString &caption : parentCaptions)
            QVERIFY2(!caption.startsWith(u't'), qPrintable(caption));
        QVERIFY(storm->Caption().startsWith(u't'));
    }

private:
    QString url(const QString &path) const { return m_server->url(path).toString(); }

    // Types the address into the address bar and ends it with Enter (13) or
    // Ctrl+Enter (10); returns the root node it became.
    TWebTreeNode *openTyped(const QString &path, char key)
    {
        const QString address = url(path);
        const int roots = m_win->Nodes()->RootCount();
        Probe::AddressBar(m_win)->setPlainText(address);
        Probe::PressEnter(m_win, key == 10);
        if (!QTest::qWaitFor([&] { return m_win->Nodes()->RootCount() == roots + 1; }, Timeout))
            return nullptr;
        auto *node = static_cast<TWebTreeNode *>(m_win->Nodes()->Root(roots));
        if (path == u"/a" && !QTest::qWaitFor([&] { return node->Caption() == u"Page A"; }, Timeout))
            return nullptr;
        return node;
    }

    // The caption, the address bar and the current node agree with the page
    // on screen.
    void expectShown(TWebTreeNode *node, const QString &title)
    {
        QCOMPARE(m_win->CurrentNode(), node);
        QTRY_COMPARE_WITH_TIMEOUT(m_win->windowTitle(), title, Timeout);
        const QString onScreen = pageOf(m_win->ActiveWebFrame())->url().toString();
        QCOMPARE(node->URL(), onScreen);
        QCOMPARE(Probe::AddressBar(m_win)->toPlainText(), onScreen);
    }

    TestHttpServer *m_server = nullptr;
    QPointer<TMainWin> m_win;
    QTemporaryDir m_downloads;
    // Where the save dialog's answer puts a download, when set.
    QString m_saveAs;
};

VL_ENGINE_TEST_MAIN(TestNavigationE2E)
#include "tst_navigation_e2e.moc"
