#pragma once

#include <QByteArray>
#include <QStringList>
#include <QStringView>
#include <QWidget>

#include <functional>

class QAction;
class QPrinter;
class TBrowserControl;

// A pending request of a page to open a new window. Each engine wraps its own
// request object in a subclass; only a control of the same engine can host it.
class TNewWindowRequest
{
public:
    virtual ~TNewWindowRequest() = default;
};

// Receiver of a browser control's events. Every event is raised synchronously
// on the UI thread, often from inside a call into the control.
class IBrowserEvents
{
public:
    virtual ~IBrowserEvents() = default;

    // A navigation is about to start. topLevel is false for sub-frames.
    // Setting cancel stops it.
    virtual void Web1BeforeNavigate2(TBrowserControl *sender, bool topLevel, const QString &url,
                                     bool &cancel) = 0;
    // A navigation has committed its address (error pages included).
    virtual void Web1NavigateComplete2(TBrowserControl *sender, bool topLevel, const QString &url) = 0;
    // A top-level navigation that was let go on ended without committing a
    // document: a download, a 204 or 205 answer, a navigation the engine
    // dropped. The page and its address stay as they were.
    virtual void Web1NavigateAbandoned(TBrowserControl *sender, const QString &url)
    {
        Q_UNUSED(sender);
        Q_UNUSED(url);
    }
    // The page asks for a new window. background: the user asked to open a
    // link in the background (a middle click; a Ctrl-click too). Leave cancel
    // set to refuse it; clear it and set host to another control to have that
    // control load the window.
    virtual void Web1NewWindow2(TBrowserControl *sender, bool background, TBrowserControl *&host,
                                bool &cancel) = 0;
    virtual void Web1TitleChange(TBrowserControl *sender, const QString &text) = 0;
    virtual void Web1StatusTextChange(TBrowserControl *sender, const QString &text) = 0;
    // progressMax 0 means there is nothing to show.
    virtual void Web1ProgressChange(TBrowserControl *sender, int progress, int progressMax) = 0;
    // The page asked to close its window. The control never closes anything itself.
    virtual void Web1WebClose(TBrowserControl *sender) = 0;
    // The control's window moved (page request), in screen coordinates.
    virtual void Web1WebMove(TBrowserControl *sender, qint16 &newLeft, qint16 &newTop) = 0;
    // The control's window was resized: by its owner's layout or by the page.
    virtual void Web1WebResize(TBrowserControl *sender, quint16 &newWidth, quint16 &newHeight) = 0;
    // The user pressed a mouse button or a key over the page: what the page
    // does next, the user asked for.
    virtual void Web1UserInput(TBrowserControl *sender) = 0;
    // The user chose a link command of the page's own context menu: keep the
    // link as an unread node, or open it in a new browser instance.
    enum class LinkCommand { AsUnreadNode, InNewInstance };
    virtual void Web1LinkCommand(TBrowserControl *sender, LinkCommand command, const QString &url)
    {
        Q_UNUSED(sender);
        Q_UNUSED(command);
        Q_UNUSED(url);
    }
    // A server (or the proxy, when proxy is set) asks for a user name and a
    // password before it answers. Return true with both filled in to try
    // again with them; false shows the server's answer as it is. The
    // password is never kept by the control beyond this call.
    struct LoginRequest
    {
        QString site;  // the site asking (scheme://host:port) or the proxy host
        QString realm; // the realm the server names, possibly empty
        bool proxy = false;
    };
    virtual bool Web1Login(TBrowserControl *sender, const LoginRequest &request, QString &user,
                           QString &password)
    {
        Q_UNUSED(sender);
        Q_UNUSED(request);
        Q_UNUSED(user);
        Q_UNUSED(password);
        return false;
    }
};

// The state of a download a control's page started, as the control reports it.
struct TDownloadReport
{
    enum State { Running, Finished, Failed };
    State state = Running;
    QString fileName; // the name the file gets
    QString path;     // where the file goes, once the user has chosen
    qint64 receivedBytes = 0;
    qint64 totalBytes = -1; // below 0 while the size is unknown
    QString error;          // why a failed download failed
};

// What keeps a page busy: while any of it holds, the page must stay live
// and running, whether it is on screen or not.
struct TPageActivity
{
    bool loading = false;   // a navigation or the page's own load is in progress
    bool audible = false;   // the page plays sound (or did a moment ago)
    bool capturing = false; // the page uses a camera, microphone or the screen
    // The user entered text into the page (typed, pasted, dropped, composed)
    // since its document was committed, or the page set a handler that asks
    // before it is left and the user has used it: input that only the live
    // page holds in full.
    bool formInput = false;

    bool busy() const { return loading || audible || capturing; }
    bool operator==(const TPageActivity &) const = default;
};

// The first maxChars UTF-16 code units of text, or one fewer where the last
// of them would be the first half of a surrogate pair: never half a
// character.
inline QStringView PageTextHead(QStringView text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text;
    if (maxChars <= 0)
        return text.first(0);
    return text.first(text.at(maxChars - 1).isHighSurrogate() ? maxChars - 1 : maxChars);
}

// The program's own browser-control interface. All navigation, node and pop-up
// logic talks to this class only; the Qt WebEngine implementation lives in
// web/engine and tests use a fake.
class TBrowserControl : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    void setEvents(IBrowserEvents *events) { m_events = events; }
    IBrowserEvents *events() const { return m_events; }

    // Navigates the whole control to the address.
    virtual void navigate(const QString &address) = 0;
    // Reloads the current page.
    virtual void refresh() = 0;
    // Jumps to the history entry with that address; returns whether a jump
    // was started. The jump's before-navigate event may come later.
    virtual bool historyGo(const QString &address) = 0;
    // A silent control shows none of the page's script dialogs.
    virtual void setSilent(bool silent) = 0;
    virtual bool silent() const = 0;
    // Whether the control holds a document (false before the first page).
    virtual bool hasDocument() const = 0;
    // Gives the keyboard focus to the page.
    virtual void takeFocus() = 0;
    // Loads a new window that another control's page asked for.
    virtual void hostNewWindow(TNewWindowRequest &request) = 0;
    // Addresses of the links that lie wholly inside the page's selection, in
    // document order; delivered through the callback, possibly later. When the
    // selection cannot be searched (it is not text, or the page does not
    // answer), error says why and links is empty.
    using SelectionLinksCallback = std::function<void(const QStringList &links, const QString &error)>;
    virtual void selectionLinks(SelectionLinksCallback callback) = 0;
    // The beginning of the page's visible text as plain text, at most
    // maxChars UTF-16 code units of it (cut as PageTextHead cuts), delivered
    // through the callback, possibly later (not at all when the control goes
    // first). The rest of the text is never read out of the page.
    virtual void plainText(qsizetype maxChars,
                           std::function<void(const QString &text)> callback) = 0;
    // Highlights the matches of text in the page and moves to the next one
    // (or the previous one when backward); an empty text clears the
    // highlights. The callback gets the number of the active match (from 1)
    // and the number of matches, possibly later; (0, 0) when there is none.
    virtual void findText(const QString &text, bool backward,
                          std::function<void(int activeMatch, int matchCount)> callback) = 0;
    // The page's zoom factor (1.0 is 100 %). The control keeps it across
    // navigations and changes it only when told to.
    virtual void setZoomFactor(double factor) = 0;
    virtual double zoomFactor() const = 0;
    // Stops loading the page; what has arrived stays.
    virtual void stop() = 0;
    // Whether the page is loading.
    virtual bool isLoading() const = 0;
    // Prints the page on the printer, which must live until done is called
    // with whether the page was printed.
    virtual void print(QPrinter *printer, std::function<void(bool ok)> done) = 0;
    // Saves the page under path: as one file holding everything (a web
    // archive) or as an HTML file with a folder of its files. The progress
    // comes as downloadChanged.
    enum class SaveFormat { SingleFile, WithFiles };
    virtual void savePage(const QString &path, SaveFormat format) = 0;
    // Shows the page's developer tools in a window of their own (brings it
    // to the front when it is open). The tools belong to the page: they
    // follow it wherever it is shown and close with it.
    virtual void showDevTools() = 0;
    // Ends the full screen that the page asked for (fullScreenRequested).
    virtual void exitFullScreen() = 0;

    // The page menu's Back and Forward are the program's: it says whether a
    // step is possible (-1 back, +1 forward) when the menu opens, and is
    // asked for the step through stepRequested. Unset: both disabled.
    std::function<bool(int direction)> CanStep;
    // The program's own commands at the end of the page menu (its
    // settings); unset: none.
    std::function<QList<QAction *>()> PageMenuActions;

    // How far a page runs. A frozen page keeps its document exactly (scroll,
    // form values, script state) but runs no timers or scripts; only a
    // hidden page can be frozen, and showing it makes it active again.
    enum class Lifecycle { Active, Frozen };
    virtual void setLifecycle(Lifecycle state) = 0;
    virtual Lifecycle lifecycle() const = 0;
    virtual TPageActivity activity() const = 0;
    // The page's history (addresses, titles, scroll and form values of each
    // entry, which entry is current) as an opaque blob, for a later
    // restoreHistory() in a new control of the same program, also after an
    // upgrade of the engine. Script state, cookies and session storage are
    // not in it. A history larger than MaxHistoryBytes is not kept: the
    // blob is empty, and the page's node keeps only its address.
    virtual QByteArray saveHistory() const = 0;
    // Gives an empty control that history and loads its current entry.
    // Returns false, with the history left empty and nothing loaded, when
    // the blob cannot be read or is larger than MaxHistoryBytes.
    virtual bool restoreHistory(const QByteArray &blob) = 0;
    // The largest saved history kept. A page's history is a kilobyte or so,
    // more with long form texts; what goes beyond this costs every start
    // and every write of the store.
    static constexpr qsizetype MaxHistoryBytes = 2 * 1024 * 1024;

Q_SIGNALS:
    // Ctrl and the mouse wheel over the page: positive steps zoom in. The
    // page itself never zooms on the wheel; the program decides.
    void zoomRequested(int steps);
    // A download started by this control's page changed its state.
    void downloadChanged(const TDownloadReport &report);
    // The user asked for a step back (-1) or forward (+1): the page menu's
    // Back or Forward, or the mouse's back or forward button over the page.
    void stepRequested(int direction);
    // The page asks to fill the screen with one of its elements (on) or to
    // leave that full screen again (off). The control has granted it.
    void fullScreenRequested(bool on);
    // Something in activity() may have changed.
    void activityChanged();
    // The page finished loading, after the commit of the document that
    // loaded; ok is false when what shows is an error page. A navigation
    // that ends without a document (NavigateAbandoned) reports no end.
    void loadFinished(bool ok);
    // A top-level navigation committed (after its navigate-complete event):
    // a new document, or a move within the document shown (sameDocument: a
    // fragment, pushState, a step between history entries of one document).
    void committed(bool sameDocument);

protected:
    IBrowserEvents *m_events = nullptr;
};

// Creates the control of a new browser instance; replaceable for tests.
using BrowserControlFactory = std::function<TBrowserControl *(QWidget *parent)>;
