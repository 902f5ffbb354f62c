/*
 * Drives a TWebFrame through a fake browser engine and checks what the frame decides and what its
 * display hears. Events go in through FakeBrowserControl; results are read from the calls of
 * RecordingDisplay, where order counts, from the fake's lists of loads and history jumps, and from
 * the frame's own flags and counters. The static factories are set once for the whole run, while
 * each test and data row gets a new frame. Modifier keys come from a replaceable source, so no
 * real keyboard is involved. Setup steps report to the display as well, so tests clear the
 * recorded calls before the step they examine.
 */
#include "base/vldata.h"
#include "base/whitelist.h"
#include "support/fakebrowsercontrol.h"
#include "support/recordingdisplay.h"
#include "web/reverter.h"
#include "web/webframe.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestWebFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // This must be set before the first frame is built, since init() casts the frame's control
        // to the fake type.
        TWebFrame::ControlFactory = FakeBrowserControl::factory();
        // Pages under http://white/ may open pop-ups.
        QVERIFY(m_whitelistDir.isValid());
        // Closing the file before LoadWhitelist() makes sure the buffered line is on disk when the
        // folder is read.
        QFile file(m_whitelistDir.filePath(QStringLiteral("whitelist.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("http://white/\n");
        file.close();
        LoadWhitelist(m_whitelistDir.path());
        // Satellites are kept in a list so that newWindow() can count them and cleanup() can
        // delete them.
        TWebFrame::SatelliteFactory = [this]() -> TBrowserControl * {
            m_satellites.append(new FakeBrowserControl);
            return m_satellites.last();
        };
    }
    // The factory captures this, so it must not outlive the test object.
    void cleanupTestCase() { TWebFrame::SatelliteFactory = nullptr; }
    // Runs before each test function and each data row, so no key state, call or counter carries
    // over from the one before.
    void init()
    {
        m_ctrl = false;
        m_mods = {};
        m_display.calls.clear();
        // The source is asked at the time of each decision, so a test can press or release keys
        // between two events just by changing the members.
        SetModifierSource([this] { return m_mods | (m_ctrl ? Qt::ControlModifier : Qt::NoModifier); });
        m_frame = std::make_unique<TWebFrame>(nullptr);
        m_frame->SetWebDisplay(&m_display);
        m_web = static_cast<FakeBrowserControl *>(m_frame->Web1());
    }
    void cleanup()
    {
        // The frame goes first, while the display, the modifier source and the satellites it may
        // use still exist.
        m_frame.reset();
        SetModifierSource({});
        qDeleteAll(m_satellites);
        m_satellites.clear();
        // Redirectors left waiting by a failed row.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<TfrmReverter *>(widget))
                widget->deleteLater();
        }
        // deleteLater() takes effect only when its event is delivered. Delivering it here lets the
        // next row start with no live redirector, which newWindow() relies on when it compares
        // LiveCount().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void creation()
    {
        // init() has already built a frame, so the numbers are taken relative to the counter. If
        // it stands at 5, the two frames here are WebFrame_6 and WebFrame_7: the number of a
        // destroyed frame isn't used again.
        const int before = TWebFrame::FrameCounter;
        auto first = std::make_unique<TWebFrame>(nullptr);
        QCOMPARE(first->objectName(), QStringLiteral("WebFrame_%1").arg(before + 1));
        first.reset();
        TWebFrame second(nullptr);
        QCOMPARE(second.objectName(), QStringLiteral("WebFrame_%1").arg(before + 2));
        QCOMPARE(second.Title(), QStringLiteral("Loading..."));
        QVERIFY(second.Web1()->silent());

        // The setting counts when a frame is built. It is put back at once for later tests, and
        // the frame built earlier stays silent through both changes.
        TWebFrame::BrowserSilent = false;
        TWebFrame loud(nullptr);
        TWebFrame::BrowserSilent = true;
        QVERIFY(!loud.Web1()->silent());
        QVERIFY(second.Web1()->silent());
    }

    void nullDisplayRefused()
    {
        // The refusal is an exception with this exact text, and the display set before stays in
        // place.
        try {
            m_frame->SetWebDisplay(nullptr);
            QFAIL("a null display was accepted");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Don't set WebFrame.WebDisplay to nil!"));
        }
        QCOMPARE(m_frame->WebDisplay(), &m_display);
    }

    void repeatDisplay()
    {
        // A new frame already has something to repeat: its initial title and four empty values.
        // The order of the five reports is part of the check.
        m_frame->RepeatDisplay();
        QCOMPARE(m_display.calls,
                 QStringList({"Title:Loading...", "Status:", "Progress:", "Info:", "Location:"}));
        m_display.calls.clear();
        m_web->title(QStringLiteral("T"));
        m_web->status(QStringLiteral("S"));
        m_web->progress(1, 2);
        m_web->load(QStringLiteral("http://h/a"));
        // The events above have reported by themselves; only the repetition is to be compared.
        m_display.calls.clear();
        m_frame->RepeatDisplay();
        QCOMPARE(m_display.calls, QStringList({"Title:T", "Status:S", "Progress:50.0%", "Info:", "Location:http://h/a"}));
    }

    void progressText_data()
    {
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("text");
        // The text is the share in percent with one decimal: 500 of 4000 gives 12.5%. A maximum of
        // 0 gives an empty text instead of a division, and negative values aren't clamped.
        QTest::newRow("one eighth") << 500 << 4000 << "12.5%";
        QTest::newRow("nothing to show") << 70 << 0 << "";
        QTest::newRow("complete") << 100 << 100 << "100.0%";
        QTest::newRow("negative") << -10 << 100 << "-10.0%";
        QTest::newRow("rounding") << 1 << 3 << "33.3%";
    }
    void progressText()
    {
        QFETCH(int, progress);
        QFETCH(int, max);
        QFETCH(QString, text);
        m_web->progress(progress, max);
        QCOMPARE(m_frame->ProgressText(), text);
        // The first report of a kind arrives without delay. Comparing the whole list also shows
        // that attaching the display in init() reported nothing.
        QCOMPARE(m_display.calls, QStringList(QStringLiteral("Progress:") + text));
    }

    // A page's link becomes a node only when it loads a document: Ctrl-click
    // and the page menu's link commands leave scripts, data and (from a web
    // page) local files alone.
    void pageLinksThatLoadNoDocument_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("taken");
        QTest::newRow("web link") << u"http://h/old"_s << u"http://h/n"_s << true;
        QTest::newRow("script") << u"http://h/old"_s << u"javascript:alert(document.cookie)"_s << false;
        QTest::newRow("data") << u"http://h/old"_s << u"data:text/html,x"_s << false;
        QTest::newRow("file from a web page") << u"http://h/old"_s << u"file:///etc/passwd"_s << false;
        QTest::newRow("file from a file page") << u"file:///home/a.html"_s << u"file:///home/b.html"_s << true;
    }
    void pageLinksThatLoadNoDocument()
    {
        QFETCH(QString, page);
        QFETCH(QString, link);
        QFETCH(bool, taken);
        m_web->load(page);
        m_display.calls.clear();
        QSignalSpy newInstance(m_frame.get(), &TWebFrame::LinkInNewInstanceRequested);

        m_ctrl = true;
        // The click is cancelled in each row, also where the link is then left alone, so
        // Ctrl-click never loads the link in place of the page.
        QVERIFY(!m_web->beforeNavigate(link));
        m_ctrl = false;
        // The menu commands carry their own meaning, so Ctrl is released before them.
        m_web->linkCommand(IBrowserEvents::LinkCommand::AsUnreadNode, link);
        m_web->linkCommand(IBrowserEvents::LinkCommand::InNewInstance, link);

        // A taken link is pre-read twice, once for the Ctrl-click and once for AsUnreadNode.
        // InNewInstance goes out through the signal and reaches no display.
        const QStringList preReads = taken ? QStringList{u"PreRead:"_s + link, u"PreRead:"_s + link} : QStringList();
        QCOMPARE(m_display.calls, preReads);
        QCOMPARE(newInstance.size(), taken ? 1 : 0);
    }

    // The navigation decision for one before-navigate event.
    void decision_data()
    {
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("untracked");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("historyPending");
        QTest::addColumn<bool>("topLevel");
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("cancelled");

        // The rows fix the precedence: sub-frames and pending history jumps pass first, then a
        // refused window cancels, then an untracked navigation passes unreported. Only after these
        // does Ctrl turn the navigation into a pre-read, unless ForceNavigate is set.
        QTest::newRow("plain") << false << false << false << false << false << true << "Navigate:http://h/n" << false;
        QTest::newRow("ctrl pre-reads") << true << false << false << false << false << true << "PreRead:http://h/n" << true;
        QTest::newRow("ctrl forced") << true << true << false << false << false << true << "Navigate:http://h/n" << false;
        QTest::newRow("untracked") << false << false << true << false << false << true << "" << false;
        QTest::newRow("untracked beats ctrl") << true << false << true << false << false << true << "" << false;
        QTest::newRow("refused window cancels") << false << false << false << true << false << true << "" << true;
        QTest::newRow("refused beats untracked") << false << false << true << true << false << true << "" << true;
        // Ctrl and a refused window are both set here, and neither stops the jump.
        QTest::newRow("history jump passes") << true << false << false << true << true << true << "" << false;
        QTest::newRow("sub-frame") << true << false << false << false << false << false << "" << false;
        QTest::newRow("sub-frame consumes history") << false << false << false << false << true << false << "" << false;
    }
    void decision()
    {
        QFETCH(bool, ctrl);
        QFETCH(bool, force);
        QFETCH(bool, untracked);
        QFETCH(bool, refused);
        QFETCH(bool, historyPending);
        QFETCH(bool, topLevel);
        QFETCH(QString, report);
        QFETCH(bool, cancelled);

        // The old address and the counters below start with values that differ from their reset
        // state, so that both a reset and a missing reset can be seen.
        m_web->load(QStringLiteral("http://h/old"));
        m_frame->PopUpCount = 3;
        m_frame->AllowNext = 2;
        m_frame->ResizeSkipCount = 2;
        m_display.calls.clear();
        m_ctrl = ctrl;
        m_frame->ForceNavigate = force;
        m_frame->UntrackedNavigation = untracked;
        m_frame->RefusedNewWindow = refused;
        m_frame->HistoryJumpPending = historyPending;
        m_frame->NavigatePending = true;

        // beforeNavigate() returns true to let the navigation go on, hence the negation.
        QCOMPARE(!m_web->beforeNavigate(QStringLiteral("http://h/n"), topLevel), cancelled);
        QCOMPARE(m_display.calls, report.isEmpty() ? QStringList() : QStringList(report));
        // These are cleared by each event, including those of sub-frames, whatever the decision.
        QVERIFY(!m_frame->NavigatePending);
        QVERIFY(!m_frame->HistoryJumpPending);
        QCOMPARE(m_frame->ResizeSkipCount, 0);
        // A pending history jump is no decision, even at top level. In the row "history jump
        // passes" the refusal therefore stays set for a later navigation.
        const bool decided = topLevel && !historyPending;
        // One-shot flags are consumed only by a top-level decision.
        QCOMPARE(m_frame->ForceNavigate, force && !decided);
        QCOMPARE(m_frame->RefusedNewWindow, refused && !decided);
        // Only a navigation reported as such moves the address and zeroes the counters. A
        // pre-read, for example, leaves the old address, 3 refused pop-ups and 2 allowances.
        const bool recorded = report.startsWith(QLatin1String("Navigate:"));
        QCOMPARE(m_frame->Location(), recorded ? QStringLiteral("http://h/n") : QStringLiteral("http://h/old"));
        QCOMPARE(m_frame->PopUpCount, recorded ? 0 : 3);
        QCOMPARE(m_frame->AllowNext, recorded ? 0 : 2);
    }

    void completion()
    {
        // An info text is set first so that its clearing on completion means something.
        m_frame->SetInfoText(QStringLiteral("PopUp 1"));
        m_frame->PopUpCount = 1;
        m_display.calls.clear();
        // False marks a sub-frame: its completion must neither change the address nor clear the
        // pop-up notice.
        m_web->complete(QStringLiteral("http://h/frame"), false);
        QVERIFY(m_display.calls.isEmpty());

        // The top-level completion reports the address before it empties the info text, and starts
        // the pop-up count again.
        m_web->complete(QStringLiteral("http://h/a"));
        QCOMPARE(m_display.calls, QStringList({"Location:http://h/a", "Info:"}));
        QCOMPARE(m_frame->PopUpCount, 0);

        // Ignored while a refused new window is pending.
        m_frame->RefusedNewWindow = true;
        m_display.calls.clear();
        m_web->complete(QStringLiteral("http://h/b"));
        QVERIFY(m_display.calls.isEmpty());
        QCOMPARE(m_frame->Location(), QStringLiteral("http://h/a"));
    }

    void untrackedStartPage()
    {
        // With synchronous set, the fake reports the whole load from within the call, so there is
        // no later event to send.
        m_web->synchronous = true;
        m_frame->NavigateUntracked(QStringLiteral("res:///vestaline/intro"));
        QCOMPARE(m_web->navigations, QStringList("res:///vestaline/intro"));
        // The display gets neither Navigate nor Location, although the frame itself knows the
        // address.
        QCOMPARE(m_display.calls, QStringList("Info:"));
        QCOMPARE(m_frame->Location(), QStringLiteral("res:///vestaline/intro"));
        QVERIFY(!m_frame->UntrackedNavigation);
        // The next navigation is tracked again.
        m_display.calls.clear();
        m_web->load(QStringLiteral("http://h/a"));
        QCOMPARE(m_display.calls, QStringList({"Navigate:http://h/a", "Location:http://h/a", "Info:"}));
    }

    void navigationReplacesUnfinishedStartPage()
    {
        // The fake only notes this load and sends no events for it, so the untracked state is
        // still open when the next navigation starts.
        m_frame->NavigateUntracked(QStringLiteral("res:///vestaline/intro"));
        // The user opens an address before the start page has completed.
        m_frame->Navigate(QStringLiteral("http://h/typed"), false);
        // This is the engine's event for the typed address. It must be reported in full, not
        // swallowed as the one belonging to the start page.
        QVERIFY(m_web->load(QStringLiteral("http://h/typed")));
        QCOMPARE(m_display.calls, QStringList({"Navigate:http://h/typed", "Location:http://h/typed", "Info:"}));
    }

    // Navigate with and without history, with a synchronous and an
    // asynchronous engine: a history navigation is never recorded.
    void navigateViaHistory_data()
    {
        QTest::addColumn<bool>("synchronous");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("jumps");
        QTest::addColumn<QStringList>("loads");
        // An address the engine has in its history is reached by a jump, another one by a load.
        // The reports have to be the same in all four cases.
        QTest::newRow("in history, async") << false << "http://h/a" << QStringList("http://h/a") << QStringList();
        QTest::newRow("in history, sync") << true << "http://h/a" << QStringList("http://h/a") << QStringList();
        QTest::newRow("not in history, async") << false << "http://h/z" << QStringList() << QStringList("http://h/z");
        QTest::newRow("not in history, sync") << true << "http://h/z" << QStringList() << QStringList("http://h/z");
    }
    void navigateViaHistory()
    {
        QFETCH(bool, synchronous);
        QFETCH(QString, address);
        QFETCH(QStringList, jumps);
        QFETCH(QStringList, loads);
        m_web->load(QStringLiteral("http://h/a"));
        m_web->load(QStringLiteral("http://h/b"));
        m_display.calls.clear();
        // Set only after the two loads that build the history.
        m_web->synchronous = synchronous;
        m_ctrl = true; // even with Ctrl held, a history navigation is no pre-read

        m_frame->Navigate(address, true);
        if (!synchronous) {
            // The engine reports the jump (or the load) later.
            m_web->load(address);
        }
        QCOMPARE(m_web->historyJumps, jumps);
        QCOMPARE(m_web->navigations, loads);
        // There is no Navigate or PreRead entry: the frame was told to go there, so the display
        // hears only the outcome.
        QCOMPARE(m_display.calls, QStringList({"Location:" + address, "Info:"}));
        // A flag left set would let the next navigation, one the user makes, slip through
        // unreported.
        QVERIFY(!m_frame->HistoryJumpPending);
        QVERIFY(!m_frame->NavigatePending);
    }

    void navigateWithoutDocumentLoads()
    {
        // Nothing has been loaded yet, so there is no history to search and the frame falls back
        // to a plain load.
        m_frame->Navigate(QStringLiteral("http://h/a"), true);
        QVERIFY(m_web->historyJumps.isEmpty());
        QCOMPARE(m_web->navigations, QStringList("http://h/a"));
        // The explicit load's event is the one let through unreported.
        QVERIFY(m_web->load(QStringLiteral("http://h/a")));
        QCOMPARE(m_display.calls, QStringList({"Location:http://h/a", "Info:"}));
    }

    void windowRequests_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<QString>("info");
        QTest::newRow("close") << "close" << 0 << 0 << "Close";
        // Positions are signed and sizes unsigned, both 16 bits wide. The last row uses 65535,
        // which a signed 16-bit value would turn into -1.
        QTest::newRow("move") << "move" << -4 << 30 << "Move (-4,30)";
        QTest::newRow("resize") << "resize" << 640 << 480 << "Resize (640,480)";
        QTest::newRow("big resize") << "resize" << 65535 << 1 << "Resize (65535,1)";
    }
    void windowRequests()
    {
        QFETCH(QString, kind);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(QString, info);
        if (kind == QLatin1String("close"))
            m_web->closeRequest();
        else if (kind == QLatin1String("move"))
            m_web->moveRequest(qint16(a), qint16(b));
        else
            m_web->resizeNotice(quint16(a), quint16(b));
        // With no handlers set, a page's request has no effect but this notice.
        QCOMPARE(m_display.calls, QStringList(QStringLiteral("Info:") + info));
        QCOMPARE(m_frame->InfoText(), info);
    }

    void resizeHandlerSkipsAndOwnResizes()
    {
        QList<QSize> requested;
        int closes = 0;
        // The handler takes width and height by reference. The notice it sends from inside stands
        // for the resize it causes itself; if that counted as a request, the handler would call
        // itself without end.
        m_frame->SetResizeRequestHandler([&](TWebFrame *, quint16 &w, quint16 &h) {
            requested.append(QSize(w, h));
            // The handler's own window resize is not a request again.
            m_web->resizeNotice(1, 1);
        });
        m_frame->OnCloseRequest = [&](TWebFrame *) { ++closes; };
        m_web->resizeNotice(10, 10);
        m_web->resizeNotice(20, 20);
        m_web->resizeNotice(30, 30);
        // Setting the handler makes the frame skip the next two notices: 10 and 20 are dropped, 30
        // is the first to arrive.
        QCOMPARE(requested, QList<QSize>({QSize(30, 30)}));

        // A navigation ends the skipping at once.
        m_frame->ResizeSkipCount = 2;
        m_web->beforeNavigate(QStringLiteral("http://h/a"));
        m_web->resizeNotice(40, 40);
        QCOMPARE(requested.size(), 2);

        // The frame's own size changes never reach the handler or the display.
        m_frame->resize(300, 200);
        m_frame->show();
        m_frame->resize(310, 210);
        QCOMPARE(requested.size(), 2);
        // A close handler takes the place of the notice, so Close must not show up in the info
        // text.
        m_web->closeRequest();
        QCOMPARE(closes, 1);
        QVERIFY(!m_display.calls.contains(QStringLiteral("Info:Close")));
    }

    void ownResizeShowsNoNotice()
    {
        m_frame->resize(200, 100);
        m_frame->show();
        m_frame->resize(250, 120);
        m_frame->hide();
        // Resized while hidden as well, since the size then reaches the control only by the time
        // the frame is shown again.
        m_frame->resize(260, 130);
        m_frame->show();
        // The control fills the frame after all of these changes, including the one made while
        // hidden.
        QCOMPARE(m_web->size(), QSize(260, 130));
        for (const QString &call : std::as_const(m_display.calls))
            QVERIFY2(!call.startsWith(QLatin1String("Info:Resize")), qPrintable(call));
    }

    // The new-window decision: keys, allowance and whitelist decide whether a
    // pop-up is refused and counted, or where it goes.
    void newWindow_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("keys");
        QTest::addColumn<bool>("middleClick");
        QTest::addColumn<int>("allowNext");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("outcome"); // refused, pre-read, navigate, satellite
        QTest::addColumn<QStringList>("info");

        const Qt::KeyboardModifiers none;
        const QString page = QStringLiteral("http://h/page");
        const QString white = QStringLiteral("http://white/page");
        // PopUpCount starts at 2, so a refusal shows "PopUp 3". Ctrl or a middle click comes first
        // and pre-reads, Alt comes next and navigates here; Shift, an allowance or a whitelisted
        // page opens a satellite; anything else is refused.
        QTest::newRow("nothing: refused") << none << false << 0 << page << "refused" << QStringList("Info:PopUp 3");
        QTest::newRow("Ctrl: pre-read") << Qt::KeyboardModifiers(Qt::ControlModifier) << false << 0 << page
                                        << "pre-read" << QStringList();
        QTest::newRow("Alt: navigate") << Qt::KeyboardModifiers(Qt::AltModifier) << false << 0 << page << "navigate"
                                       << QStringList();
        QTest::newRow("Ctrl+Alt: pre-read") << (Qt::ControlModifier | Qt::AltModifier) << false << 0 << page
                                            << "pre-read" << QStringList();
        QTest::newRow("Ctrl+Shift: pre-read") << (Qt::ControlModifier | Qt::ShiftModifier) << false << 0 << page
                                              << "pre-read" << QStringList();
        QTest::newRow("Alt+Shift: navigate") << (Qt::AltModifier | Qt::ShiftModifier) << false << 0 << page
                                             << "navigate" << QStringList();
        QTest::newRow("Shift: satellite") << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << 0 << page
                                          << "satellite" << QStringList();
        QTest::newRow("middle click: pre-read") << none << true << 0 << page << "pre-read" << QStringList();
        QTest::newRow("allowance: satellite") << none << false << 1 << page << "satellite"
                                              << QStringList("Info:AllowNext 0");
        QTest::newRow("two allowances") << none << false << 2 << page << "satellite" << QStringList("Info:AllowNext 1");
        // An allowance is spent by each allowed window, even where the keys or the whitelist would
        // have been enough.
        QTest::newRow("Shift uses the allowance") << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << 1 << page
                                                  << "satellite" << QStringList("Info:AllowNext 0");
        QTest::newRow("Ctrl uses the allowance") << Qt::KeyboardModifiers(Qt::ControlModifier) << false << 1 << page
                                                 << "pre-read" << QStringList("Info:AllowNext 0");
        QTest::newRow("whitelisted: satellite") << none << false << 0 << white << "satellite" << QStringList();
        QTest::newRow("whitelisted uses the allowance") << none << false << 1 << white << "satellite"
                                                        << QStringList("Info:AllowNext 0");
        QTest::newRow("whitelist is a prefix") << none << false << 0 << "http://whitelisted/" << "refused"
                                               << QStringList("Info:PopUp 3");
    }
    void newWindow()
    {
        QFETCH(Qt::KeyboardModifiers, keys);
        QFETCH(bool, middleClick);
        QFETCH(int, allowNext);
        QFETCH(QString, page);
        QFETCH(QString, outcome);
        QFETCH(QStringList, info);

        // The load comes before the counters and keys are set: a reported navigation zeroes the
        // counters, and with Ctrl held it would become a pre-read.
        m_web->load(page);
        m_frame->PopUpCount = 2;
        m_frame->AllowNext = allowNext;
        m_display.calls.clear();
        m_mods = keys;

        TBrowserControl *host = nullptr;
        const bool allowed = m_web->newWindow(&host, middleClick);
        QCOMPARE(allowed, outcome != QLatin1String("refused"));
        QCOMPARE(m_frame->RefusedNewWindow, !allowed);
        QCOMPARE(m_frame->PopUpCount, allowed ? 2 : 3);
        // An allowance goes down by one and stops at 0.
        QCOMPARE(m_frame->AllowNext, allowNext > 0 ? allowNext - 1 : 0);
        QCOMPARE(m_display.calls, info);
        QCOMPARE(m_satellites.size(), outcome == QLatin1String("satellite") ? 1 : 0);
        if (outcome == QLatin1String("satellite"))
            QCOMPARE(host, m_satellites.first());

        // For a pre-read or a navigation the host sits in a redirector window. A satellite has no
        // such parent, and a refusal leaves host null, so both end the test here.
        auto *reverter = host ? qobject_cast<TfrmReverter *>(host->parentWidget()) : nullptr;
        QCOMPARE(TfrmReverter::LiveCount(), reverter ? 1 : 0);
        if (!reverter)
            return;
        QCOMPARE(reverter->SourceFrame.data(), m_frame.get());
        QCOMPARE(reverter->PreRead, outcome == QLatin1String("pre-read"));
        // The new window's first address comes back to this instance.
        m_display.calls.clear();
        // Released keys must make no difference now: the choice was stored in PreRead when the
        // window opened.
        m_mods = {};
        // The redirector cancels its own navigation and hands the address to the source frame, as
        // a pre-read for the display or as a load in the frame's control.
        QVERIFY(!static_cast<FakeBrowserControl *>(host)->beforeNavigate(QStringLiteral("http://h/link")));
        if (reverter->PreRead) {
            QCOMPARE(m_display.calls, QStringList("PreRead:http://h/link"));
            QVERIFY(m_web->navigations.isEmpty());
        } else {
            QVERIFY(m_display.calls.isEmpty());
            QCOMPARE(m_web->navigations, QStringList("http://h/link"));
        }
        // The redirector is deleted through the event queue after its one address, so the event
        // has to be delivered before counting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(TfrmReverter::LiveCount(), 0);
    }

    // After a refused pop-up, the page's own next navigation is cancelled (the
    // stand-in for the refused window), but nothing the user asks for.
    void refusedWindowAndTheNextNavigation_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("cancelled");
        // The refusal stays pending until the page navigates. User input, Navigate(), Refresh() or
        // an allowed window lifts it, while a second refusal leaves it set.
        QTest::newRow("page navigates by itself") << "" << true;
        QTest::newRow("click or key over the page") << "input" << false;
        QTest::newRow("typed address") << "navigate" << false;
        QTest::newRow("refresh") << "refresh" << false;
        QTest::newRow("allowed pop-up") << "allowed" << false;
        QTest::newRow("another refusal") << "refused" << true;
    }
    void refusedWindowAndTheNextNavigation()
    {
        QFETCH(QString, between);
        QFETCH(bool, cancelled);
        m_web->load(QStringLiteral("http://h/page"));
        QVERIFY(!m_web->newWindow());
        QVERIFY(m_frame->RefusedNewWindow);

        if (between == QLatin1String("input")) {
            m_web->userInput();
        } else if (between == QLatin1String("navigate")) {
            // The fake only notes the address; the load further down is the engine's event for it.
            m_frame->Navigate(QStringLiteral("http://h/next"), false);
            QCOMPARE(m_web->navigations, QStringList("http://h/next"));
        } else if (between == QLatin1String("refresh")) {
            m_frame->Refresh();
            QCOMPARE(m_web->refreshCount, 1);
        } else if (between == QLatin1String("allowed")) {
            // Shift is released again at once, so that it plays no part in the following
            // navigation.
            m_mods = Qt::ShiftModifier;
            QVERIFY(m_web->newWindow());
            m_mods = {};
        } else if (between == QLatin1String("refused")) {
            QVERIFY(!m_web->newWindow());
        }
        m_display.calls.clear();
        // load() returns false when the frame cancels it. The address then stays at the old page
        // and no Navigate is reported.
        QCOMPARE(!m_web->load(QStringLiteral("http://h/next")), cancelled);
        QCOMPARE(m_display.calls.contains(QStringLiteral("Navigate:http://h/next")), !cancelled);
        QCOMPARE(m_frame->Location(), cancelled ? QStringLiteral("http://h/page") : QStringLiteral("http://h/next"));
        // Cancelled once only.
        QVERIFY(!m_frame->RefusedNewWindow);
        // Even after two refusals only one navigation is cancelled, so the page can go on from
        // here.
        QVERIFY(m_web->load(QStringLiteral("http://h/later")));
    }

    void releaseStopsReports()
    {
        // Release() disposes of the frame itself, so the unique_ptr has to give it up first or it
        // would be deleted twice. The QPointer turns null once it is gone.
        QPointer<TWebFrame> frame = m_frame.release();
        frame->Release();
        // The deletion waits for the event loop, so the control can still send an event here, and
        // it must not reach the display.
        m_web->title(QStringLiteral("late"));
        QVERIFY(m_display.calls.isEmpty());
        // This runs the event loop until the deletion has happened.
        QTRY_VERIFY(frame.isNull());
    }

    // A page that changes its title, status or progress without pause: the
    // display hears the first report at once, then at most one per interval
    // and kind, always the newest, and always the last.
    void stormsArePaced()
    {
        for (int i = 1; i <= 200; ++i) {
            m_web->title(QStringLiteral("t%1").arg(i));
            m_web->status(QStringLiteral("s%1").arg(i));
            m_web->progress(i, 1000);
        }
        // Of 600 reports only the first of each kind has gone out; 1 of 1000 is 0.1%.
        QCOMPARE(m_display.calls,
                 QStringList({QStringLiteral("Title:t1"), QStringLiteral("Status:s1"), QStringLiteral("Progress:0.1%")}));
        // Only the reports are held back; the frame's own title is up to date at once.
        QCOMPARE(m_frame->Title(), QStringLiteral("t200"));
        // One delayed report of each kind joins the first three. They carry the newest values,
        // such as 200 of 1000 as 20.0%.
        QTRY_COMPARE(m_display.calls.size(), 6);
        QCOMPARE(m_display.calls.mid(3),
                 QStringList({QStringLiteral("Title:t200"), QStringLiteral("Status:s200"), QStringLiteral("Progress:20.0%")}));
    }

    // Once the frame has started to leave its document, that document's
    // titles go nowhere: a title waiting for its interval goes to the
    // display that showed the page, and later ones are dropped until the
    // next page commits.
    void leavingDocumentKeepsItsTitles()
    {
        // Tells the frame that its engine already holds a document, the one to be left.
        m_web->document = true;
        m_web->title(QStringLiteral("old 1"));
        // This title waits for its interval, as "old 1" has just been reported.
        m_web->title(QStringLiteral("old 2"));
        RecordingDisplay next;
        m_frame->SetWebDisplay(&next); // the frame moves to another node
        // The change of display delivers the waiting title at once to the old display; otherwise
        // it would end up under the new node.
        QCOMPARE(m_display.calls.last(), QStringLiteral("Title:old 2"));
        m_frame->Navigate(QStringLiteral("http://next"), true);
        m_web->title(QStringLiteral("old 3"));
        QVERIFY(next.calls.isEmpty());
        // The navigation came from Navigate() with history allowed, so it passes without a
        // Navigate report and next stays empty.
        QVERIFY(m_web->beforeNavigate(QStringLiteral("http://next")));
        m_web->title(QStringLiteral("old 4"));
        QVERIFY(next.calls.isEmpty());
        // Completion commits the new page, and from here on titles count again.
        m_web->complete(QStringLiteral("http://next"));
        m_web->title(QStringLiteral("New"));
        // The title may be held for its interval, so the test waits for it. The check after it
        // makes sure no earlier title came along.
        QTRY_VERIFY(next.calls.contains(QStringLiteral("Title:New")));
        QVERIFY(!next.calls.join(u' ').contains(QStringLiteral("old")));
        QCOMPARE(m_frame->Title(), QStringLiteral("New"));
    }

private:
    // Adds Ctrl to whatever m_mods holds, for tests that need only that key.
    bool m_ctrl = false;
    Qt::KeyboardModifiers m_mods;
    QTemporaryDir m_whitelistDir;
    // Owned by this test and deleted in cleanup(), after the frame.
    QList<FakeBrowserControl *> m_satellites;
    RecordingDisplay m_display;
    // Declared after m_display, so it is destroyed before the display it points to.
    std::unique_ptr<TWebFrame> m_frame;
    // Points to the control of the current m_frame and is set anew in init().
    FakeBrowserControl *m_web = nullptr;
};

// Frames and redirectors are widgets, so a full QApplication is needed here.
QTEST_MAIN(TestWebFrame)
#include "tst_webframe.moc"
