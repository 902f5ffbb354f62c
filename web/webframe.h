#pragma once

#include "web/browsercontrol.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class IWebDisplay;
class TLoginDialog;

// One browser instance: a browser control plus the last title, status,
// progress, informational text and address of its page, and the navigation
// policy that decides which navigations become tree nodes. Every report goes
// to its WebDisplay, the display made for it with it; which node the report
// concerns is for the display to find out, never for the frame.
//
// New windows a page asks for (a target of its own, window.open, a Ctrl-,
// Shift- or middle click) are refused and counted ("PopUp n") unless the user
// asked for one: Ctrl, Alt or a background click makes a TfrmReverter the
// host (web/reverter.h: the address comes back to this instance); Shift, an
// allowance (SetAllowNext) or the whitelist opens a satellite window through
// SatelliteFactory. A refused window sets RefusedNewWindow, which cancels the
// next navigation the page starts by itself; whatever the user asks for
// (Navigate, Refresh, Web1UserInput) clears it first.
class TWebFrame : public QWidget, public IBrowserEvents
{
    Q_OBJECT
public:
    using ResizeRequestHandler = std::function<void(TWebFrame *sender, quint16 &newWidth, quint16 &newHeight)>;
    using CloseRequestHandler = std::function<void(TWebFrame *sender)>;

    // Creates the frame and its control; the creator assigns WebDisplay before
    // it places the frame or navigates it.
    explicit TWebFrame(QWidget *owner);
    ~TWebFrame() override;

    TBrowserControl *Web1() const { return m_web1; }

    IWebDisplay *WebDisplay() const { return m_webDisplay; }
    // Throws std::invalid_argument for a null display.
    void SetWebDisplay(IWebDisplay *display);

    const QString &InfoText() const { return m_infoText; }
    const QString &Title() const { return m_title; }
    const QString &ProgressText() const { return m_progressText; }
    const QString &Location() const { return m_location; }
    const QString &StatusText() const { return m_statusText; }

    // Opens the address; with viaHistory, through the control's history when
    // the address is in it. Navigations with viaHistory are never recorded.
    void Navigate(const QString &address, bool viaHistory);
    // Opens the address without reporting its start or its completion.
    void NavigateUntracked(const QString &address);
    // Gives an instance without a page the saved history of the node it is
    // to show (address and title are the node's, shown until the page
    // reports) and loads its current entry, unreported like a jump through
    // the history. A history that does not read back opens the address
    // through the history instead. Returns whether the history was restored.
    bool RestoreHistory(const QByteArray &history, const QString &address, const QString &title);
    // Reloads the page, at the user's request.
    void Refresh();
    // Reports title, status, progress, info and location again, in that order.
    void RepeatDisplay();
    // Reports every link that lies wholly inside the page's selection, in
    // document order, as a pre-read to the display, once the page has
    // answered. Without a document nothing happens; when the selection
    // cannot be searched nothing is reported and onError gets the reason.
    using ErrorHandler = std::function<void(const QString &error)>;
    void PreReadSelection(ErrorHandler onError = {});

    void SetTitle(const QString &text);
    void SetStatusText(const QString &text);
    void SetProgressText(const QString &text);
    void SetInfoText(const QString &text);
    // Stores the allow-next count and shows it.
    void SetAllowNext(int count);
    // Installs the handler and ignores the next two resize notices.
    void SetResizeRequestHandler(ResizeRequestHandler handler);

    // Stops all reports and schedules the frame's deletion. Use this instead
    // of delete: the frame may be inside one of its own control's events.
    // A log-in dialog of the frame is closed, and the frame is deleted only
    // after the engine's request that opened it has had its answer.
    void Release();
    bool IsReleased() const { return m_released; }

    // Navigation flags and counters (one-shot flags carry a caller's intent
    // into the control's next event and are cleared by the event consuming it).
    bool NavigatePending = false;
    bool HistoryJumpPending = false;
    bool UntrackedNavigation = false;
    bool ForceNavigate = false;
    bool InOwnResize = false;
    bool RefusedNewWindow = false;
    int AllowNext = 0;
    int PopUpCount = 0;
    int ResizeSkipCount = 0;
    ResizeRequestHandler OnResizeRequest;
    CloseRequestHandler OnCloseRequest;

    // Process-wide: numbers frame names ("WebFrame_1", ...), never reused.
    static int FrameCounter;
    // Process-wide: copied into each new control's silent mode.
    static bool BrowserSilent;
    // Process-wide: makes the controls of new frames; set before the first
    // frame is created (main() installs the engine's).
    static BrowserControlFactory ControlFactory;
    // A control from ControlFactory, for a frame or another host of pages.
    static TBrowserControl *CreateControl(QWidget *parent);
    // Process-wide: opens a satellite window for an allowed pop-up and returns
    // the control that is to load it; installed by the application. Without
    // it an allowed pop-up opens nowhere.
    static std::function<TBrowserControl *()> SatelliteFactory;

    // Formats a progress report as its text: "12.5%", or empty for max 0.
    static QString ProgressText(int progress, int progressMax);
    // Process-wide: the shortest time between two reports of the page's
    // title, status text or progress to the display. A page may change them
    // a thousand times a second; the display hears the newest, and always
    // the last one.
    static int ReportIntervalMs;
    // Reports the title, status text and progress that wait for their
    // interval at once.
    void FlushReports();
    // Process-wide: how long a parked (hidden) instance keeps running before
    // it may be frozen, so that a page the user has just left can finish
    // what it was doing.
    static int ParkGraceMs;
    // Whether the instance is parked and its grace is over.
    bool Resting() const { return isHidden() && m_graceOver; }

    // Whether the page is being left: a navigation started and has neither
    // committed nor been abandoned. Titles of the old document that arrive
    // meanwhile belong to no node and are dropped.
    bool Leaving() const { return m_leaving; }

    // Browser control events.
    void Web1BeforeNavigate2(TBrowserControl *sender, bool topLevel, const QString &url, bool &cancel) override;
    void Web1NavigateComplete2(TBrowserControl *sender, bool topLevel, const QString &url) override;
    void Web1NavigateAbandoned(TBrowserControl *sender, const QString &url) override;
    void Web1LinkCommand(TBrowserControl *sender, LinkCommand command, const QString &url) override;
    void Web1NewWindow2(TBrowserControl *sender, bool background, TBrowserControl *&host,
                        bool &cancel) override;
    void Web1TitleChange(TBrowserControl *sender, const QString &text) override;
    void Web1StatusTextChange(TBrowserControl *sender, const QString &text) override;
    void Web1ProgressChange(TBrowserControl *sender, int progress, int progressMax) override;
    void Web1WebClose(TBrowserControl *sender) override;
    void Web1WebMove(TBrowserControl *sender, qint16 &newLeft, qint16 &newTop) override;
    void Web1WebResize(TBrowserControl *sender, quint16 &newWidth, quint16 &newHeight) override;
    void Web1UserInput(TBrowserControl *sender) override;
    // Asks the user, in silent mode too: a log-in is the user's way into a
    // site, not one of the page's own dialogs. The dialog blocks only the
    // frame's window. A frame not on screen (parked, or in a window not
    // shown) is answered with Cancel at once, as is a second request while
    // the frame's dialog is open, and a site that asks again after the user
    // cancelled it, until the user next acts on the page (a key or a button
    // over it, a navigation or reload asked for).
    bool Web1Login(TBrowserControl *sender, const LoginRequest &request, QString &user,
                   QString &password) override;

    void setVisible(bool visible) override;

Q_SIGNALS:
    // The user asked for the link in a new browser instance (the page's
    // context menu); the window that owns the frame opens it.
    void LinkInNewInstanceRequested(TWebFrame *sender, const QString &url);
    // The instance was shown, parked, its grace ended or its page's
    // activity changed: how it may be kept may have changed.
    void KeepMayChange();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    IWebDisplay *display() const;
    // Freezes a parked instance that has nothing to do, or wakes it.
    void applyKeep();
    QTimer m_parkGrace;
    bool m_graceOver = false;
    void startNavigation(const QString &address, bool viaHistory);
    // A title, status or progress report waiting for its interval.
    struct PendingReport
    {
        QTimer timer;
        QElapsedTimer last;
        bool pending = false;
    };
    enum ReportKind { TitleReport, StatusReport, ProgressReport, ReportKinds };
    void queueReport(ReportKind kind);
    void sendReport(ReportKind kind);
    PendingReport m_reports[ReportKinds];
    // A recorded navigation (reported through DisplayNavigate) has not
    // committed yet; m_committedLocation is the address of the page shown.
    bool m_recordedPending = false;
    QString m_committedLocation;
    bool m_leaving = false;

    TBrowserControl *m_web1 = nullptr;
    IWebDisplay *m_webDisplay = nullptr;
    QString m_infoText;
    QString m_title;
    QString m_progressText;
    QString m_location;
    QString m_statusText;
    bool m_released = false;
    // The log-in dialog that runs for this frame, and whether the frame was
    // released meanwhile and waits for it to return before it is deleted.
    QPointer<TLoginDialog> m_loginDialog;
    bool m_deleteAfterLogin = false;
    // The site (with the proxy mark) whose log-in the user cancelled last;
    // asked again before the user acts on the page, it gets Cancel unasked.
    QString m_loginRefused;
};
