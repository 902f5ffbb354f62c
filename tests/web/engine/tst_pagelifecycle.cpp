// The life of a page on the real engine: frozen while parked, its history
// saved and restored, typed form input seen. Pages are served on 127.0.0.1.

#include "support/enginetestmain.h"
#include "support/recordingdisplay.h"
#include "support/testhttpserver.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/webframe.h"

#include <QClipboard>
#include <QDataStream>
#include <QInputMethodEvent>
#include <QPointer>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

using namespace Qt::StringLiterals;
using Lifecycle = TBrowserControl::Lifecycle;

namespace {
// Upper bound in milliseconds for a single wait. The waits end as soon as their condition holds,
// so a generous value costs time only when a test fails.
constexpr int Timeout = 20000;

// A page whose timer asks the server for "/<name>?<n>" ten times a second.
QByteArray tickingPage(const char *name)
{
    // The growing number gives every request an address of its own, so no cached answer can stand
    // in for it. A failed fetch is swallowed and the timer goes on.
    return QByteArray("<html><head><title>Ticks</title><script>var n = 0;"
                      "setInterval(function () { fetch('/") + name
            + "?' + n++).catch(function () {}); }, 100);</script></head><body>ticking</body></html>";
}
} // namespace

// Each test builds its own hosts and controls, while the server is shared by all of them. Tests
// that need to see new requests therefore compare with a count taken earlier instead of expecting
// an exact total.
class TestPageLifecycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Kept short so that a frame switched out of view is frozen soon; set here, before a test
        // makes its first frame.
        TWebFrame::ParkGraceMs = 300;
        m_server = std::make_unique<TestHttpServer>();
        m_server->setPage(u"/ticks"_s, tickingPage("tick"));
        m_server->setPage(u"/reference"_s, tickingPage("ref"));
        m_server->setPage(u"/quiet"_s, "<html><head><title>Quiet</title></head><body>quiet</body></html>");
        // Three hundred paragraphs make the page far taller than the 600 pixel host, so a scroll
        // to 1500 is possible. The input at the end carries the form value that has to survive a
        // restore.
        QByteArray tall = "<html><head><title>Tall</title></head><body>";
        for (int i = 0; i < 300; ++i)
            tall += "<p>line " + QByteArray::number(i) + "</p>";
        m_server->setPage(u"/tall"_s, tall + "<input id=\"f\" name=\"f\"></body></html>");
        // The frame comes from the same server as the page around it, which lets a script in the
        // outer page reach into its document.
        m_server->setPage(u"/edit"_s,
                          "<html><head><title>Edit</title></head><body><textarea id=\"f\"></textarea>"
                          "<iframe id=\"sub\" src=\"/sub\"></iframe></body></html>");
        m_server->setPage(u"/sub"_s, "<html><body><textarea id=\"s\"></textarea></body></html>");
        // A page that tries to speak for the program: input events of its own
        // making and a report under a mark it made up.
        m_server->setPage(u"/forge"_s,
                          "<html><head><title>Forge</title></head><body><textarea id=\"f\"></textarea><script>"
                          "var f = document.getElementById('f'); f.value = 'set by script';"
                          "f.dispatchEvent(new Event('input', { bubbles: true }));"
                          "console.debug('vl-00000000000000000000000000000000 input');"
                          "console.debug('vl- input'); console.debug(' input');"
                          "</script></body></html>");
        // This page and the next two set the same kind of handler in three ways, as a property, as
        // a listener and as an attribute in the markup, because each has to be noticed.
        m_server->setPage(u"/unload-property"_s,
                          "<html><head><title>Unload</title><script>"
                          "window.onbeforeunload = function (e) { e.preventDefault(); return ''; };"
                          "</script></head><body>unsaved</body></html>");
        m_server->setPage(u"/unload-listener"_s,
                          "<html><head><title>Unload</title><script>"
                          "addEventListener('beforeunload', function (e) { e.preventDefault(); });"
                          "</script></head><body>unsaved</body></html>");
        m_server->setPage(u"/unload-markup"_s,
                          "<html><head><title>Unload</title></head>"
                          "<body onbeforeunload=\"return ''\">unsaved</body></html>");
        m_server->setPage(u"/form"_s,
                          "<html><head><title>Form</title><script>"
                          "document.addEventListener('keydown', function () { fetch('/key'); });"
                          "</script></head><body><p>text</p><input id=\"f\"></body></html>");
    }
    void cleanupTestCase() { m_server.reset(); }

    void frozenTimerStopsWhileParked();
    void historyRoundTrip();
    void damagedHistory_data();
    void damagedHistory();
    void historyOfAnotherStreamVersion_data();
    void historyOfAnotherStreamVersion();
    void historyTooLarge();
    void typedFormInput();
    void enteredWithoutKeys_data();
    void enteredWithoutKeys();

private:
    static TRestrictedWebBrowser *engine(TBrowserControl *control)
    {
        // The cast is unchecked, so pass only a control known to be the real engine's.
        return static_cast<TRestrictedWebBrowser *>(control);
    }
    int requestsTo(const QString &prefix) const
    {
        // The prefix has to include the question mark where names overlap: "/tick?" counts
        // "/tick?0" and "/tick?1" but not the load of "/ticks" itself.
        int count = 0;
        for (const QString &path : m_server->requests())
            count += path.startsWith(prefix) ? 1 : 0;
        return count;
    }
    // Loads the address into the control and waits for its document.
    static bool loadInto(TRestrictedWebBrowser *control, const QUrl &url)
    {
        // Both conditions are needed. Just after the call the previous document may still be
        // reported as loaded, and the new address may show while its document is still arriving.
        control->navigate(url.toString());
        return QTest::qWaitFor([&] { return control->page()->url() == url && !control->page()->isLoading(); },
                               Timeout);
    }

    std::unique_ptr<TestHttpServer> m_server;
    RecordingDisplay m_display;
    // Filled by whichever row of damagedHistory() runs first, so a row also works when it is run
    // alone. Rows damage a copy and leave this one whole.
    QByteArray m_twoEntries;
};

void TestPageLifecycle::frozenTimerStopsWhileParked()
{
    QWidget host;
    host.resize(800, 600);
    auto *stack = new QStackedLayout(&host);
    auto *busy = new TWebFrame(&host);
    auto *quiet = new TWebFrame(&host);
    for (TWebFrame *frame : { busy, quiet }) {
        frame->SetWebDisplay(&m_display);
        stack->addWidget(frame);
    }
    stack->setCurrentWidget(busy);
    host.show();
    // A hidden page nobody freezes: hidden pages still tick about once a
    // second, which tells how long the parked page has had to run.
    QWidget hidden;
    auto *reference = engine(CreateEngineControl(&hidden));
    hidden.resize(800, 600);

    QVERIFY(loadInto(engine(busy->Web1()), m_server->url(u"/ticks"_s)));
    QVERIFY(loadInto(reference, m_server->url(u"/reference"_s)));
    // Shows that the timer really runs while the page is visible; without this, a page that never
    // ticked would pass the frozen check below.
    QTRY_VERIFY_WITH_TIMEOUT(requestsTo(u"/tick?"_s) > 3, Timeout);

    // Switching the stack hides the busy frame, and that alone has to lead to its freezing;
    // nothing here asks for it directly.
    stack->setCurrentWidget(quiet);
    QTRY_COMPARE_WITH_TIMEOUT(busy->Web1()->lifecycle(), Lifecycle::Frozen, Timeout);
    // The control's own state could be right while the engine still runs the page, so the engine's
    // page is asked as well.
    QCOMPARE(engine(busy->Web1())->page()->lifecycleState(), QWebEnginePage::LifecycleState::Frozen);
    // Let a tick that was on its way arrive before counting.
    const int referenceBefore = requestsTo(u"/ref?"_s);
    QTRY_VERIFY_WITH_TIMEOUT(requestsTo(u"/ref?"_s) >= referenceBefore + 1, Timeout);
    const int ticksFrozen = requestsTo(u"/tick?"_s);
    const int referenceFrozen = requestsTo(u"/ref?"_s);
    // Three more requests from the reference mean about three seconds have passed. A page that was
    // merely hidden would have ticked about three times by then, so an unchanged count shows that
    // the parked one was really stopped.
    QTRY_VERIFY_WITH_TIMEOUT(requestsTo(u"/ref?"_s) >= referenceFrozen + 3, Timeout);
    QCOMPARE(requestsTo(u"/tick?"_s), ticksFrozen);

    stack->setCurrentWidget(busy);
    // Compared without waiting: the frame has to be active again as soon as it is shown. Only the
    // ticks that follow need time.
    QCOMPARE(busy->Web1()->lifecycle(), Lifecycle::Active);
    QTRY_VERIFY_WITH_TIMEOUT(requestsTo(u"/tick?"_s) >= ticksFrozen + 5, Timeout);
}

void TestPageLifecycle::historyRoundTrip()
{
    QWidget host;
    host.resize(800, 600);
    auto *stack = new QStackedLayout(&host);
    auto *first = engine(CreateEngineControl(&host));
    stack->addWidget(first);
    host.show();
    const QUrl quiet = m_server->url(u"/quiet"_s);
    const QUrl tall = m_server->url(u"/tall"_s);
    QVERIFY(loadInto(first, quiet));
    QVERIFY(loadInto(first, tall));
    // A baseline taken before scrolling. Once a later save differs from it, the changed page state
    // has reached the history.
    const QByteArray unscrolled = first->saveHistory();
    first->page()->runJavaScript(u"document.getElementById('f').value = 'kept'; window.scrollTo(0, 1500);"_s);
    QTRY_VERIFY_WITH_TIMEOUT(PageScrollY(first->page()) > 1000, Timeout);
    // The renderer hands the page's state (scroll, form values) to the
    // history a moment later.
    QTRY_VERIFY_WITH_TIMEOUT(first->saveHistory() != unscrolled, Timeout);
    const QByteArray blob = first->saveHistory();

    auto *second = engine(CreateEngineControl(&host));
    stack->addWidget(second);
    stack->setCurrentWidget(second);
    // Restoring starts the load of the current entry by itself, so the test only waits for the
    // address and never navigates.
    QVERIFY(second->restoreHistory(blob));
    QTRY_VERIFY_WITH_TIMEOUT(second->page()->url() == tall && !second->page()->isLoading(), Timeout);
    QWebEngineHistory *history = second->page()->history();
    QCOMPARE(history->count(), 2);
    // Index 1 of two entries is the later page, which leaves the quiet one behind it as the back
    // item.
    QCOMPARE(history->currentItemIndex(), 1);
    QCOMPARE(history->backItem().url(), quiet);
    // The scroll position and the field's value are part of the page state, so they show that more
    // than the list of addresses was carried over.
    QTRY_VERIFY_WITH_TIMEOUT(PageScrollY(second->page()) > 1000, Timeout);
    QString value;
    second->page()->runJavaScript(u"document.getElementById('f').value"_s,
                                  [&value](const QVariant &v) { value = v.toString(); });
    QTRY_COMPARE_WITH_TIMEOUT(value, u"kept"_s, Timeout);
}

void TestPageLifecycle::damagedHistory_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("empty") << 0;
    QTest::newRow("not a history") << 1;
    QTest::newRow("cut short") << 2;
    QTest::newRow("one byte changed") << 3;
    // The program's wrapping is whole, the engine's stream inside is not:
    // what an entry the engine skipped on writing leaves behind.
    QTest::newRow("engine stream cut short") << 4;
}

void TestPageLifecycle::damagedHistory()
{
    QFETCH(int, damage);
    // One good history of two entries, made once for every row.
    if (m_twoEntries.isEmpty()) {
        // The source control goes away with this block; only its saved bytes are kept.
        QWidget sourceHost;
        auto *source = engine(CreateEngineControl(&sourceHost));
        QVERIFY(loadInto(source, m_server->url(u"/quiet"_s)));
        QVERIFY(loadInto(source, m_server->url(u"/tall"_s)));
        m_twoEntries = source->saveHistory();
        QVERIFY(!m_twoEntries.isEmpty());
    }
    QByteArray blob = m_twoEntries;

    switch (damage) {
    case 0:
        blob.clear();
        break;
    case 1:
        blob = "just some bytes that are no history at all";
        break;
    case 2:
        // Of 900 bytes, 600 would stay. The fields at the front survive, but the engine's bytes
        // end before the length written ahead of them.
        blob.chop(blob.size() / 3);
        break;
    case 3:
        // Flipping bits with a nonzero value always changes the byte, and the size stays the same.
        // The middle of the blob lies in the engine's bytes, so the checksum is what can tell.
        blob[blob.size() / 2] = char(blob.at(blob.size() / 2) ^ 0x5a);
        break;
    case 4: {
        QDataStream in(blob);
        quint32 mark;
        qint32 version;
        QByteArray engineBytes;
        quint16 checksum;
        in >> mark >> version >> engineBytes >> checksum;
        engineBytes.chop(engineBytes.size() / 2);
        blob.clear();
        QDataStream out(&blob, QIODevice::WriteOnly);
        // The checksum is made anew for the shortened bytes, so it matches. The damage can then be
        // noticed only while the engine's own stream is being read.
        out << mark << version << engineBytes << quint16(qChecksum(engineBytes));
        break;
    }
    }

    QWidget host;
    auto *target = engine(CreateEngineControl(&host));
    QVERIFY(!target->restoreHistory(blob));
    // A refused history must leave nothing half read behind, not even the entries that came before
    // the damage.
    QCOMPARE(target->page()->history()->count(), 0);
    // The control is as good as new.
    QVERIFY(loadInto(target, m_server->url(u"/quiet"_s)));
    QCOMPARE(target->page()->history()->count(), 1);
}

namespace {
// A blob as saveHistory() frames it, around the engine's history written in
// the given stream version.
QByteArray historyBlob(QWebEngineHistory *history, int version)
{
    QByteArray engineBytes;
    QDataStream engineOut(&engineBytes, QIODevice::WriteOnly);
    // Only the inner stream uses the version under test. The frame around it keeps a fixed
    // version, so it can be read whatever the inner one is, and the number stored in it tells how
    // to read the rest.
    engineOut.setVersion(version);
    engineOut << *history;
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    // The checksum covers the engine's bytes alone, not the mark or the version. A blob with an
    // unknown version therefore still has a matching checksum and must be refused for its version.
    out << quint32(0x564c4831) << qint32(version) << engineBytes << quint16(qChecksum(engineBytes));
    return blob;
}
} // namespace

void TestPageLifecycle::historyOfAnotherStreamVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("read");
    // Saved before an upgrade of Qt: read in the version it was written in.
    QTest::newRow("older Qt") << int(QDataStream::Qt_5_15) << true;
    QTest::newRow("this Qt") << int(QDataStream::Qt_DefaultCompiledVersion) << true;
    // Saved by a newer Qt, read after going back: not understood.
    QTest::newRow("newer Qt") << int(QDataStream::Qt_DefaultCompiledVersion) + 1 << false;
}

void TestPageLifecycle::historyOfAnotherStreamVersion()
{
    QFETCH(int, version);
    QFETCH(bool, read);
    QWidget sourceHost;
    auto *source = engine(CreateEngineControl(&sourceHost));
    QVERIFY(loadInto(source, m_server->url(u"/quiet"_s)));
    QVERIFY(loadInto(source, m_server->url(u"/tall"_s)));
    const QByteArray blob = historyBlob(source->page()->history(), version);

    QWidget host;
    auto *target = engine(CreateEngineControl(&host));
    QCOMPARE(target->restoreHistory(blob), read);
    // Either both entries arrive or none does.
    QCOMPARE(target->page()->history()->count(), read ? 2 : 0);
    if (read) {
        QTRY_VERIFY_WITH_TIMEOUT(target->page()->url() == m_server->url(u"/tall"_s) && !target->page()->isLoading(),
                                 Timeout);
        QCOMPARE(target->page()->history()->backItem().url(), m_server->url(u"/quiet"_s));
    }
}

void TestPageLifecycle::historyTooLarge()
{
    QWidget host;
    auto *source = engine(CreateEngineControl(&host));
    QVERIFY(loadInto(source, m_server->url(u"/tall"_s)));
    // Saving the same page while it is small works, so the empty result further down can only come
    // from the size.
    const QByteArray small = source->saveHistory();
    QVERIFY(!small.isEmpty());
    QVERIFY(small.size() < TBrowserControl::MaxHistoryBytes);
    // A form field holding more text than a kept history may: the page's
    // state reaches the history a moment later.
    source->page()->runJavaScript(u"document.getElementById('f').value = 'x'.repeat(%1);"_s.arg(
            TBrowserControl::MaxHistoryBytes + 1000));
    // The size is measured on a blob built here, because saveHistory() gives nothing above the
    // limit and could not tell a state that is too large from one that has not arrived yet.
    QTRY_VERIFY_WITH_TIMEOUT(
            historyBlob(source->page()->history(), QDataStream::Qt_DefaultCompiledVersion).size()
                    > TBrowserControl::MaxHistoryBytes,
            Timeout);
    QVERIFY(source->saveHistory().isEmpty());

    // Such a blob from elsewhere is refused unread.
    auto *target = engine(CreateEngineControl(&host));
    QVERIFY(!target->restoreHistory(historyBlob(source->page()->history(), QDataStream::Qt_DefaultCompiledVersion)));
    QCOMPARE(target->page()->history()->count(), 0);
}

void TestPageLifecycle::typedFormInput()
{
    QWidget host;
    host.resize(800, 600);
    auto *stack = new QStackedLayout(&host);
    auto *control = engine(CreateEngineControl(&host));
    stack->addWidget(control);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(loadInto(control, m_server->url(u"/form"_s)));
    control->takeFocus();
    // Key events have to go to the view's focus proxy, the widget that takes the engine's input.
    // It is waited for, since it may be missing or without focus at first.
    QTRY_VERIFY_WITH_TIMEOUT(control->view()->focusProxy() && control->view()->focusProxy()->hasFocus(),
                             Timeout);
    QWidget *keys = control->view()->focusProxy();

    // Keys over the page's text type nothing.
    QTest::keyClick(keys, Qt::Key_X);
    // The page asks for "/key" on every keydown. Seeing that request proves that the key reached
    // the page, without which the check that nothing was typed would mean little.
    QTRY_VERIFY_WITH_TIMEOUT(requestsTo(u"/key"_s) >= 1, Timeout);
    QVERIFY(!control->activity().formInput);

    bool focused = false;
    control->page()->runJavaScript(u"document.getElementById('f').focus(); document.activeElement.id"_s,
                                   [&focused](const QVariant &v) { focused = v.toString() == u"f"_s; });
    QTRY_VERIFY_WITH_TIMEOUT(focused, Timeout);
    const int keysBefore = requestsTo(u"/key"_s);
    QTest::keyClicks(keys, u"abc"_s);
    // One request for each of the three letters: from a count of 1 the wait ends at 4.
    QTRY_VERIFY_WITH_TIMEOUT(requestsTo(u"/key"_s) >= keysBefore + 3, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(control->activity().formInput, Timeout);

    // A new document holds nothing typed.
    QVERIFY(loadInto(control, m_server->url(u"/quiet"_s)));
    QVERIFY(!control->activity().formInput);
}

void TestPageLifecycle::enteredWithoutKeys_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("entered");
    // The values travel through the table as plain ints, so this list and the one in
    // enteredWithoutKeys() must keep the same order.
    enum { Nothing, Paste, Compose, PasteInFrame, NonTypingKey };
    QTest::newRow("paste") << u"/edit"_s << int(Paste) << true;
    QTest::newRow("input method") << u"/edit"_s << int(Compose) << true;
    QTest::newRow("paste into a frame") << u"/edit"_s << int(PasteInFrame) << true;
    QTest::newRow("page's own input events") << u"/forge"_s << int(NonTypingKey) << false;
    // The same key that counts for nothing on the forging page counts here, because a page with a
    // beforeunload handler is taken to hold input once it has been used.
    QTest::newRow("beforeunload property, page used") << u"/unload-property"_s << int(NonTypingKey) << true;
    QTest::newRow("beforeunload listener, page used") << u"/unload-listener"_s << int(NonTypingKey) << true;
    QTest::newRow("beforeunload in markup, page used") << u"/unload-markup"_s << int(NonTypingKey) << true;
    QTest::newRow("beforeunload, page not used") << u"/unload-property"_s << int(Nothing) << false;
}

void TestPageLifecycle::enteredWithoutKeys()
{
    QFETCH(QString, path);
    QFETCH(int, action);
    QFETCH(bool, entered);
    enum { Nothing, Paste, Compose, PasteInFrame, NonTypingKey };
    QWidget host;
    host.resize(800, 600);
    auto *stack = new QStackedLayout(&host);
    auto *control = engine(CreateEngineControl(&host));
    // Leaving a page that asks first needs no answer from anyone.
    control->setSilent(true);
    stack->addWidget(control);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(loadInto(control, m_server->url(path)));
    control->takeFocus();
    QTRY_VERIFY_WITH_TIMEOUT(control->view()->focusProxy() && control->view()->focusProxy()->hasFocus(),
                             Timeout);
    QWidget *keys = control->view()->focusProxy();
    // Turns the asynchronous call into one that waits. On a timeout it gives an invalid variant,
    // which matches none of the values expected below.
    auto script = [control](const QString &source) {
        QVariant result;
        bool done = false;
        control->page()->runJavaScript(source, [&](const QVariant &v) {
            result = v;
            done = true;
        });
        return QTest::qWaitFor([&done] { return done; }, Timeout) ? result : QVariant();
    };
    // The page has had its say: what its scripts reported has arrived.
    QCOMPARE(script(u"document.readyState"_s), QVariant(u"complete"_s));
    // Checked before the test acts: neither events made by the page's scripts nor a handler that
    // is merely set may count as input.
    QVERIFY(!control->activity().formInput);

    QGuiApplication::clipboard()->setText(u"pasted"_s);
    switch (action) {
    case Paste:
    case Compose:
        QCOMPARE(script(u"document.getElementById('f').focus(); document.activeElement.id"_s), QVariant(u"f"_s));
        if (action == Paste) {
            control->page()->triggerAction(QWebEnginePage::Paste);
        } else {
            // The text is committed as an input method would do it, with no composing stage and no
            // key event.
            QInputMethodEvent compose(QString(), {});
            compose.setCommitString(u"\u6f22\u5b57"_s);
            QApplication::sendEvent(keys, &compose);
        }
        // Only tested for not being empty, since the two actions sharing this branch enter
        // different texts. The script runs again on every try.
        QTRY_VERIFY_WITH_TIMEOUT(!script(u"document.getElementById('f').value"_s).toString().isEmpty(), Timeout);
        break;
    case PasteInFrame:
        // Asked again until the answer is right, because the inner document may not be ready the
        // first time; the focus has to be in the frame before the paste.
        QTRY_COMPARE_WITH_TIMEOUT(script(u"var d = document.getElementById('sub').contentDocument;"
                                         "d.getElementById('s').focus(); d.activeElement.id"_s),
                                  QVariant(u"s"_s), Timeout);
        control->page()->triggerAction(QWebEnginePage::Paste);
        QTRY_COMPARE_WITH_TIMEOUT(
                script(u"document.getElementById('sub').contentDocument.getElementById('s').value"_s),
                QVariant(u"pasted"_s), Timeout);
        break;
    case NonTypingKey:
        // The Down key changes no text but is a use of the page by its user.
        QTest::keyClick(keys, Qt::Key_Down);
        break;
    default:
        break;
    }
    // A second round trip to the page gives reports set off by the action time to arrive before a
    // row that expects none is judged.
    QCOMPARE(script(u"document.readyState"_s), QVariant(u"complete"_s));
    if (entered) {
        QTRY_VERIFY_WITH_TIMEOUT(control->activity().formInput, Timeout);
    } else {
        QVERIFY(!control->activity().formInput);
    }
    if (action == Nothing) {
        // The handler was seen: the first use of the page counts it.
        QTest::keyClick(keys, Qt::Key_Down);
        QTRY_VERIFY_WITH_TIMEOUT(control->activity().formInput, Timeout);
    }

    // A new document holds nothing entered and has set no handler.
    QVERIFY(loadInto(control, m_server->url(u"/quiet"_s)));
    QVERIFY(!control->activity().formInput);
    // The same key that counted on the pages with a handler must not count here, so what was known
    // of the old document's handler has to go with that document.
    QTest::keyClick(keys, Qt::Key_Down);
    QCOMPARE(script(u"document.readyState"_s), QVariant(u"complete"_s));
    QVERIFY(!control->activity().formInput);
}

VL_ENGINE_TEST_MAIN(TestPageLifecycle)
#include "tst_pagelifecycle.moc"
