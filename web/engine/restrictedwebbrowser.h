#pragma once

#include "web/browsercontrol.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <functional>

class QAuthenticator;
class QKeyEvent;
class QRect;
class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEnginePage;
class QWebEngineView;
class TPageInputFilter;
class TRestrictedWebPage;

// The browser control of every page area, on Qt WebEngine: turns the engine's
// callbacks into the control's events, keeps close, move and size requests of
// the page from touching any window, and strips Alt from clicks on the page so
// that an Alt-click never starts a download.
//
// What the engine shows and the control hides, so that every page gets one
// node:
// - A server redirect while an accepted main-frame navigation waits for its
//   commit continues that navigation, without an event; the commit reports
//   the final address. With none waiting, a redirect (Qt's type for a page's
//   own reload or refresh too) is a navigation of its own.
// - A move within a document (only urlChanged) is a navigation when it
//   added a history entry or is the jump historyGo() asked for; otherwise
//   only a completion.
// - A navigation that never shows a page (a download, a 204 or 205 answer,
//   one the engine drops or another replaces) is Web1NavigateAbandoned: its
//   load ends without a commit, or the page just stops loading, which the
//   control looks for every 250 ms while a commit waits.
// The page's own menu keeps two link commands (Web1LinkCommand): the new-tab
// actions keep the link as an unread node, the new-window action opens it in
// a new browser instance; Back and Forward there, and the mouse's back and
// forward buttons, become stepRequested; Ctrl+wheel becomes zoomRequested.
//
// activity(): "capturing" is the engine's own recommendation for a hidden
// page (kept Active while neither loading nor audible); typed form input is a
// key that typed into an editable element, a trusted input event in any frame
// (paste, drop, an input method), or a frame's beforeunload handler once the
// user has used the page. Two scripts in every frame tell the last two: one in
// the program's world (unseen by the page) and one in the page's world that
// passes a handler's setting on through an event of a random name. They report
// on the console under a mark drawn at random per process, which the control
// keeps to itself and the page cannot forge.
//
// Downloads: a new one of the control's page is handed at once to the
// process's TEngineDownloads, which asks where it goes (over this control's
// window, without waiting for the answer) or sends it into the downloads'
// folder, lists it, and does the engine's own retries and the list's Retry;
// the question and the download outlive this control. The control reports
// the downloads its page started as downloadChanged, from their entries in
// the list once they are listed, retries too, and the pages it saved. The
// engine hands a download over a moment after its navigation ended without a
// page, and only while the page is there: a control deleted within a few
// seconds of such an end leaves its page to TEngineDownloads until then.
//
// saveHistory()'s blob holds the engine's stream with the stream version it
// was written in and a checksum, so a history saved before an upgrade of Qt
// still reads and a damaged one is refused.
class TRestrictedWebBrowser : public TBrowserControl
{
    Q_OBJECT
public:
    explicit TRestrictedWebBrowser(QWidget *parent = nullptr);
    ~TRestrictedWebBrowser() override;

    void navigate(const QString &address) override;
    void refresh() override;
    bool historyGo(const QString &address) override;
    void setSilent(bool silent) override;
    bool silent() const override;
    bool hasDocument() const override { return m_hasDocument; }
    void takeFocus() override;
    void hostNewWindow(TNewWindowRequest &request) override;
    void findText(const QString &text, bool backward,
                  std::function<void(int activeMatch, int matchCount)> callback) override;
    void setZoomFactor(double factor) override;
    double zoomFactor() const override { return m_zoomFactor; }
    void selectionLinks(SelectionLinksCallback callback) override;
    void plainText(qsizetype maxChars, std::function<void(const QString &text)> callback) override;
    void stop() override;
    bool isLoading() const override { return m_loading; }
    void print(QPrinter *printer, std::function<void(bool ok)> done) override;
    void savePage(const QString &path, SaveFormat format) override;
    void showDevTools() override;
    void exitFullScreen() override;
    void setLifecycle(Lifecycle state) override;
    Lifecycle lifecycle() const override;
    TPageActivity activity() const override;
    QByteArray saveHistory() const override;
    bool restoreHistory(const QByteArray &blob) override;

    QWebEngineView *view() const { return m_view; }
    QWebEnginePage *page() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TRestrictedWebPage;
    friend class TPageInputFilter;

    using LinkCommand = IBrowserEvents::LinkCommand;
    // Gives the page's context-menu action (a QWebEnginePage::WebAction) the
    // text and the meaning of a link command.
    void linkCommand(int webAction, LinkCommand command, const QString &text);
    bool onAcceptNavigation(const QUrl &url, bool isMainFrame);
    bool onRedirect(const QUrl &url, bool isMainFrame);
    void onUrlChanged(const QUrl &url);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
    void onGeometryChangeRequested(const QRect &geometry);
    void onUserInput();
    // A key that may have typed into a field of the page.
    void onKeyInput(const QKeyEvent &key);
    void setTyped(bool typed);
    // What the program's scripts in the page report: "input" (the user
    // changed an editable part of a frame) or "beforeunload" (a frame set a
    // handler that asks before the page is left).
    void onPageSignal(QStringView what);
    // A new document: nothing entered, no handler, not used yet.
    void forgetInput();
    void onDownloadRequested(QWebEngineDownloadRequest *download);
    // A server or proxy asks for credentials: the events decide, the
    // authenticator is emptied (the request cancelled) when they decline.
    void onLogin(QAuthenticator *authenticator, const QString &site, bool proxy);
    // The page's context menu, with Back and Forward asking the program.
    void showPageMenu(const QPoint &pos);
    // Reports the list's entry as downloadChanged, when this control's page
    // started it.
    void reportListed(quint64 id);
    // Reports a page save's progress and end as downloadChanged.
    void followSavedPage(QWebEngineDownloadRequest *download, const QString &path);
    // sameDocument: the page moved within its document.
    void reportCommit(const QUrl &url, bool sameDocument);
    // The pending navigation ends without a commit.
    void abandonPending();
    void watchCommit();
    // Whether the history gained an entry since the last snapshot.
    bool historyGrew() const;
    void snapshotHistory();

    QWebEngineView *m_view = nullptr;
    TRestrictedWebPage *m_page = nullptr;
    // Set as this control goes: the engine then answers the page's pending
    // scripts with nothing, which is no answer to pass on.
    bool m_closing = false;
    bool m_hasDocument = false;
    QUrl m_committedUrl;
    // An accepted top-level navigation that has not committed yet.
    bool m_commitPending = false;
    // When the last top-level navigation ended without a page (invalid once
    // a page has committed since).
    QElapsedTimer m_abandonedAt;
    // How long after that the page may still hand over a download.
    static constexpr int DownloadHandOverMs = 5000;
    QUrl m_pendingUrl;
    // Looks at a pending navigation now and then: has the page stopped
    // loading without it?
    QTimer m_commitWatch;
    // The history as it was at the last commit, to tell a same-document
    // navigation that added an entry from a move within the history.
    QList<QUrl> m_historyUrls;
    int m_historyIndex = -1;
    // historyGo() started a jump whose navigation has not been seen yet.
    bool m_historyJumpPending = false;
    double m_zoomFactor = 1.0;
    bool m_loading = false;
    // The printer of a print in progress and whom to tell when it ends.
    std::function<void(bool)> m_printDone;
    // The developer tools' window: top-level, deleted when closed or with
    // this control.
    QPointer<QWidget> m_devTools;
    // The download list's entries of the downloads this control's page
    // started.
    QSet<quint64> m_listed;
    // The pages saved, by the engine's id: the request followed and whether
    // its end has been reported.
    struct TSavedPage
    {
        QPointer<QWebEngineDownloadRequest> request;
        bool ended = false;
    };
    QHash<quint32, TSavedPage> m_savedPages;
    // The user typed, pasted, dropped or composed text into an editable
    // part of the page since its document was committed.
    bool m_typed = false;
    // A frame of the document set a beforeunload handler.
    bool m_unloadHandler = false;
    // The user pressed a key or a button over the document.
    bool m_used = false;
};

// The default control of a web frame.
TBrowserControl *CreateEngineControl(QWidget *parent);
