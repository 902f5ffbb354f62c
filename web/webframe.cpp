#include "web/webframe.h"

#include "base/vldata.h"
#include "base/whitelist.h"
#include "web/documentaddress.h"
#include "web/instancekeep.h"
#include "web/logindialog.h"
#include "web/reverter.h"
#include "web/webdisplay.h"
#include "web/webframefix.h"

#include <QPointer>
#include <QResizeEvent>

#include <limits>
#include <stdexcept>

int TWebFrame::FrameCounter = 0;
bool TWebFrame::BrowserSilent = true;
int TWebFrame::ReportIntervalMs = 250;
int TWebFrame::ParkGraceMs = 5000;
BrowserControlFactory TWebFrame::ControlFactory;
std::function<TBrowserControl *()> TWebFrame::SatelliteFactory;

TBrowserControl *TWebFrame::CreateControl(QWidget *parent)
{
    // The control comes from the factory that main() (or a test) installs;
    // this layer knows no engine.
    if (!ControlFactory)
        throw std::logic_error("TWebFrame::ControlFactory is not set");
    return ControlFactory(parent);
}

TWebFrame::TWebFrame(QWidget *owner)
    : QWidget(owner)
    , m_title(QStringLiteral("Loading..."))
{
    InstallModifierTracker();
    m_web1 = CreateControl(this);
    m_web1->setObjectName(QStringLiteral("Web1"));
    TWebFrameFix::AddFrame(this);
    setObjectName(QStringLiteral("WebFrame_%1").arg(++FrameCounter));
    setFocusPolicy(Qt::TabFocus);
    m_web1->setSilent(BrowserSilent);
    m_web1->setEvents(this);
    for (int kind = 0; kind < ReportKinds; ++kind) {
        QTimer &timer = m_reports[kind].timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [this, kind] { sendReport(ReportKind(kind)); });
    }
    m_parkGrace.setSingleShot(true);
    connect(&m_parkGrace, &QTimer::timeout, this, [this] {
        m_graceOver = true;
        applyKeep();
    });
    connect(m_web1, &TBrowserControl::activityChanged, this, &TWebFrame::applyKeep);
}

TWebFrame::~TWebFrame()
{
    TWebFrameFix::RemoveFrame(this);
    m_web1->setEvents(nullptr);
}

void TWebFrame::SetWebDisplay(IWebDisplay *display)
{
    if (!display)
        throw std::invalid_argument("Don't set WebFrame.WebDisplay to nil!");
    // Texts that wait for their interval belong to the display that shows
    // the page now, not to the one the frame moves to.
    if (display != m_webDisplay)
        FlushReports();
    m_webDisplay = display;
}

void TWebFrame::queueReport(ReportKind kind)
{
    PendingReport &report = m_reports[kind];
    report.pending = true;
    if (report.timer.isActive())
        return;
    const qint64 since = report.last.isValid() ? report.last.elapsed() : ReportIntervalMs;
    if (since >= ReportIntervalMs)
        sendReport(kind);
    else
        report.timer.start(int(ReportIntervalMs - since));
}

void TWebFrame::sendReport(ReportKind kind)
{
    PendingReport &report = m_reports[kind];
    report.timer.stop();
    if (!report.pending)
        return;
    report.pending = false;
    report.last.start();
    switch (kind) {
    case TitleReport:
        SetTitle(m_title);
        break;
    case StatusReport:
        SetStatusText(m_statusText);
        break;
    case ProgressReport:
        SetProgressText(m_progressText);
        break;
    default:
        break;
    }
}

void TWebFrame::FlushReports()
{
    for (int kind = 0; kind < ReportKinds; ++kind)
        sendReport(ReportKind(kind));
}

IWebDisplay *TWebFrame::display() const { return m_released ? nullptr : m_webDisplay; }

void TWebFrame::Release()
{
    if (m_released)
        return;
    m_released = true;
    m_parkGrace.stop();
    m_web1->setEvents(nullptr);
    hide();
    // A log-in dialog runs a loop of its own inside the engine's request:
    // deleted from in there, the frame and its page would be gone when the
    // request returns. The dialog closes now, the frame goes after it.
    if (m_loginDialog) {
        m_deleteAfterLogin = true;
        m_loginDialog->reject();
        return;
    }
    deleteLater();
}

void TWebFrame::Navigate(const QString &address, bool viaHistory)
{
    // A navigation asked for while an untracked one (the start page) has not
    // completed yet replaces it, and is tracked.
    UntrackedNavigation = false;
    startNavigation(address, viaHistory);
}

void TWebFrame::startNavigation(const QString &address, bool viaHistory)
{
    // The user asks for a page: a site may ask for a log-in again.
    m_loginRefused.clear();
    // The program navigates at the user's request (an address, a node, a
    // redirected link): a refused pop-up must not cancel that.
    RefusedNewWindow = false;
    NavigatePending = true;
    // The page is left from now on: titles the old document still sends
    // must not rename the node the frame has moved to for the new one.
    m_leaving = true;
    bool jumpStarted = false;
    if (viaHistory) {
        HistoryJumpPending = true;
        // The engine answers a history jump asynchronously: it only tells
        // whether a jump started, and its before-navigate event comes later
        // and is let through unreported by HistoryJumpPending.
        if (m_web1->hasDocument())
            jumpStarted = m_web1->historyGo(address);
    }
    if (NavigatePending && !jumpStarted)
        m_web1->navigate(address);
}

bool TWebFrame::RestoreHistory(const QByteArray &history, const QString &address, const QString &title)
{
    UntrackedNavigation = false;
    m_location = address;
    m_committedLocation = address;
    m_title = title;
    RefusedNewWindow = false;
    // The restored entry's navigation is no new page: it passes like a jump.
    HistoryJumpPending = true;
    NavigatePending = true;
    m_leaving = true;
    if (m_web1->restoreHistory(history))
        return true;
    startNavigation(address, true);
    return false;
}

void TWebFrame::NavigateUntracked(const QString &address)
{
    UntrackedNavigation = true;
    startNavigation(address, false);
}

void TWebFrame::Refresh()
{
    m_loginRefused.clear();
    RefusedNewWindow = false;
    m_web1->refresh();
}

void TWebFrame::RepeatDisplay()
{
    if (IWebDisplay *d = display()) {
        d->DisplayTitle(m_title);
        d->DisplayStatusText(m_statusText);
        d->DisplayProgress(m_progressText);
        d->DisplayInfo(m_infoText);
        d->DisplayLocation(m_location);
    }
}

void TWebFrame::SetTitle(const QString &text)
{
    m_reports[TitleReport].pending = false;
    m_reports[TitleReport].timer.stop();
    m_title = text;
    if (IWebDisplay *d = display())
        d->DisplayTitle(text);
}

void TWebFrame::SetStatusText(const QString &text)
{
    m_reports[StatusReport].pending = false;
    m_reports[StatusReport].timer.stop();
    m_statusText = text;
    if (IWebDisplay *d = display())
        d->DisplayStatusText(text);
}

void TWebFrame::SetProgressText(const QString &text)
{
    m_reports[ProgressReport].pending = false;
    m_reports[ProgressReport].timer.stop();
    m_progressText = text;
    if (IWebDisplay *d = display())
        d->DisplayProgress(text);
}

void TWebFrame::SetInfoText(const QString &text)
{
    m_infoText = text;
    if (IWebDisplay *d = display())
        d->DisplayInfo(text);
}

void TWebFrame::SetAllowNext(int count)
{
    AllowNext = count;
    SetInfoText(QStringLiteral("AllowNext %1").arg(count));
}

void TWebFrame::SetResizeRequestHandler(ResizeRequestHandler handler)
{
    OnResizeRequest = std::move(handler);
    ResizeSkipCount = 2;
}

QString TWebFrame::ProgressText(int progress, int progressMax)
{
    if (progressMax == 0)
        return {};
    return QString::asprintf("%.1f%%", double(progress) * 100.0 / double(progressMax));
}

void TWebFrame::PreReadSelection(ErrorHandler onError)
{
    if (!m_web1->hasDocument())
        return;
    // The answer comes later: by then the frame may be released, or report
    // to another display (a parked page grows the nodes under its own node).
    QPointer<TWebFrame> self(this);
    m_web1->selectionLinks([self, onError = std::move(onError)](const QStringList &links, const QString &error) {
        if (!self || self->m_released)
            return;
        if (!error.isEmpty()) {
            if (onError)
                onError(error);
            return;
        }
        // Only links that load a document: a page's script or data links
        // never become nodes.
        QStringList documents;
        for (const QString &link : links) {
            if (IsDocumentAddress(link, TAddressOrigin::Page, self->m_location))
                documents.append(link);
        }
        if (IWebDisplay *d = self->display(); d && !documents.isEmpty())
            d->DisplayPreReadList(documents);
    });
}

void TWebFrame::Web1BeforeNavigate2(TBrowserControl *, bool topLevel, const QString &url, bool &cancel)
{
    cancel = false;
    ResizeSkipCount = 0;
    if (HistoryJumpPending) {
        HistoryJumpPending = false;
    } else if (topLevel) {
        if (RefusedNewWindow) {
            cancel = true;
            RefusedNewWindow = false;
        } else if (UntrackedNavigation) {
            // The start page: neither its start nor its completion is reported.
        } else if (CtrlDown() && !ForceNavigate) {
            IWebDisplay *d = display();
            if (d && IsDocumentAddress(url, TAddressOrigin::Page, m_location))
                d->DisplayPreRead(url);
            cancel = true;
        } else {
            // What the old document reported last still belongs to its node.
            FlushReports();
            if (IWebDisplay *d = display())
                d->DisplayNavigate(url);
            if (!m_recordedPending)
                m_committedLocation = m_location;
            m_recordedPending = true;
            m_location = url;
            PopUpCount = 0;
            AllowNext = 0;
        }
        ForceNavigate = false;
    }
    if (topLevel) {
        if (!cancel) {
            FlushReports();
            m_leaving = true;
        } else if (!m_recordedPending) {
            m_leaving = false;
        }
    }
    NavigatePending = false;
}

void TWebFrame::Web1NavigateComplete2(TBrowserControl *, bool topLevel, const QString &url)
{
    if (!topLevel || RefusedNewWindow)
        return;
    m_leaving = false;
    m_recordedPending = false;
    m_location = url;
    m_committedLocation = url;
    if (UntrackedNavigation) {
        UntrackedNavigation = false;
    } else if (IWebDisplay *d = display()) {
        d->DisplayLocation(m_location);
    }
    SetInfoText(QString());
    PopUpCount = 0;
    AllowNext = 0;
}

void TWebFrame::Web1NavigateAbandoned(TBrowserControl *, const QString &url)
{
    // The page and its address stay as they were. A recorded navigation has
    // made or chosen a node for a page that never came: the display takes
    // that back.
    m_leaving = false;
    if (!m_recordedPending)
        return;
    m_recordedPending = false;
    m_location = m_committedLocation;
    if (IWebDisplay *d = display())
        d->DisplayNavigateAbandoned(url);
}

void TWebFrame::Web1LinkCommand(TBrowserControl *, LinkCommand command, const QString &url)
{
    // The user's own command: no pop-up, no allowance, no modifier. The
    // page's menu offers it only for links that load a document.
    if (!IsDocumentAddress(url, TAddressOrigin::Page, m_location))
        return;
    if (command == LinkCommand::AsUnreadNode) {
        if (IWebDisplay *d = display())
            d->DisplayPreRead(url);
    } else {
        Q_EMIT LinkInNewInstanceRequested(this, url);
    }
}

void TWebFrame::Web1NewWindow2(TBrowserControl *, bool background, TBrowserControl *&host,
                               bool &cancel)
{
    // A middle click on a link means "open it in the background": a Ctrl-click.
    const bool ctrl = CtrlDown() || background;
    const bool alt = AltDown();
    const bool shift = ShiftDown();
    host = nullptr;
    // The whitelist (and with it the file) is consulted last, only when
    // nothing else has allowed the window.
    cancel = !(alt || shift || ctrl || AllowNext != 0 || IsWhitelisted(m_location));
    if (cancel) {
        ++PopUpCount;
        SetInfoText(QStringLiteral("PopUp %1").arg(PopUpCount));
    } else {
        // Every allowed window uses up an allowance, whatever allowed it.
        if (AllowNext != 0)
            SetAllowNext(AllowNext - 1);
        if (ctrl || alt)
            host = (new TfrmReverter(this, ctrl))->Web1();
        else if (SatelliteFactory)
            host = SatelliteFactory();
    }
    RefusedNewWindow = cancel;
}

void TWebFrame::Web1TitleChange(TBrowserControl *, const QString &text)
{
    // A title of the document being left names no node any more.
    if (m_leaving)
        return;
    m_title = text;
    queueReport(TitleReport);
}

void TWebFrame::Web1StatusTextChange(TBrowserControl *, const QString &text)
{
    m_statusText = text;
    queueReport(StatusReport);
}

void TWebFrame::Web1ProgressChange(TBrowserControl *, int progress, int progressMax)
{
    m_progressText = ProgressText(progress, progressMax);
    queueReport(ProgressReport);
}

void TWebFrame::Web1WebClose(TBrowserControl *)
{
    if (OnCloseRequest)
        OnCloseRequest(this);
    else
        SetInfoText(QStringLiteral("Close"));
}

void TWebFrame::Web1WebMove(TBrowserControl *, qint16 &newLeft, qint16 &newTop)
{
    SetInfoText(QStringLiteral("Move (%1,%2)").arg(newLeft).arg(newTop));
}

void TWebFrame::Web1WebResize(TBrowserControl *, quint16 &newWidth, quint16 &newHeight)
{
    if (InOwnResize)
        return;
    if (OnResizeRequest) {
        if (ResizeSkipCount != 0) {
            --ResizeSkipCount;
            return;
        }
        InOwnResize = true;
        OnResizeRequest(this, newWidth, newHeight);
        InOwnResize = false;
        return;
    }
    SetInfoText(QStringLiteral("Resize (%1,%2)").arg(newWidth).arg(newHeight));
}

void TWebFrame::Web1UserInput(TBrowserControl *)
{
    // Whatever the page does after the user's click or key, the user asked
    // for: it is no stand-in for a refused pop-up.
    RefusedNewWindow = false;
    m_loginRefused.clear();
}

bool TWebFrame::Web1Login(TBrowserControl *, const LoginRequest &request, QString &user,
                          QString &password)
{
    // A page the user does not see gets no dialog; nor does a page that
    // asks while its dialog is open, or a site that asks again right after
    // the user said no: a page that keeps asking cannot keep the window.
    if (m_released || !isVisible() || m_loginDialog)
        return false;
    const QString site = (request.proxy ? QStringLiteral("proxy ") : QStringLiteral("site ")) + request.site;
    if (site == m_loginRefused)
        return false;
    QPointer<TWebFrame> self(this);
    const bool ok = TLoginDialog::Ask(window(), request, user, password, &m_loginDialog);
    // The window and the frame with it may have gone meanwhile.
    if (!self)
        return false;
    if (m_deleteAfterLogin) {
        deleteLater();
        return false;
    }
    m_loginRefused = ok ? QString() : site;
    return ok;
}

void TWebFrame::setVisible(bool visible)
{
    // Showing a frame delivers the control's postponed resize; that is still
    // the frame's own size change, not a request of the page.
    const bool wasInOwnResize = InOwnResize;
    InOwnResize = true;
    // A parked page runs on for its grace, then rests; a page comes back to
    // life before it is shown.
    m_graceOver = false;
    if (visible) {
        m_parkGrace.stop();
        applyKeep();
    } else if (!m_released) {
        m_parkGrace.start(ParkGraceMs);
    }
    QWidget::setVisible(visible);
    InOwnResize = wasInOwnResize;
}

void TWebFrame::applyKeep()
{
    if (m_released)
        return;
    TInstanceFacts facts;
    facts.visible = !isHidden();
    facts.activity = m_web1->activity();
    facts.graceOver = m_graceOver;
    facts.recencyRank = 1;
    // Without a budget of its own every parked instance keeps its page.
    const bool rest = DecideKeep(facts, std::numeric_limits<int>::max()) != TInstanceKeep::Live;
    const auto wanted = rest ? TBrowserControl::Lifecycle::Frozen : TBrowserControl::Lifecycle::Active;
    if (m_web1->lifecycle() != wanted)
        m_web1->setLifecycle(wanted);
    Q_EMIT KeepMayChange();
}

void TWebFrame::resizeEvent(QResizeEvent *event)
{
    const bool wasInOwnResize = InOwnResize;
    InOwnResize = true;
    QWidget::resizeEvent(event);
    m_web1->setGeometry(rect());
    InOwnResize = wasInOwnResize;
}

void TWebFrame::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    m_web1->takeFocus();
}
