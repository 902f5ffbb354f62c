#include "web/engine/restrictedwebbrowser.h"

#include "base/vldata.h"
#include "web/documentaddress.h"
#include "web/downloadlist.h"
#include "web/engine/enginedownloads.h"
#include "web/engine/pagetextscript.h"
#include "web/engine/webprofile.h"

#include <QAction>
#include <QApplication>
#include <QAuthenticator>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QKeyEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineFullScreenRequest>
#include <QMenu>
#include <QWebEngineSettings>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The text Qt WebEngine puts into the confirm dialog it shows for a page's
// beforeunload handler.
const char UnloadConfirmText[] =
        "Are you sure you want to leave this page? Changes that you made may not be saved.";

bool isUnloadConfirm(const QString &message)
{
    return message == QLatin1String(UnloadConfirmText)
            || message == QCoreApplication::translate("QWebEnginePage", UnloadConfirmText);
}

quint16 clampSize(int value)
{
    return quint16(qBound(0, value, int(std::numeric_limits<quint16>::max())));
}

qint16 clampPosition(int value)
{
    return qint16(qBound(int(std::numeric_limits<qint16>::min()), value,
                         int(std::numeric_limits<qint16>::max())));
}

// Addresses of the links whose whole content lies inside the selection, in
// document order. A link's content is its text (collapsed white space left
// out, as a reader sees it) and its childless elements such as images. One
// walk in document order over the part of the page that holds the range tells
// for each piece whether it lies between the range's ends. Comparing the range
// with each link's element boundaries misses links at the selection's edges
// (the range starts inside the link's text, or spans the body after
// select-all), and per-node range comparisons are slow: each one counts its
// way through the node's siblings.
const char SelectionLinksScript[] = R"JS(
(function () {
    var body = document.body;
    if (!body || body.nodeName === 'FRAMESET')
        return { error: 'The page has no body to search for links.' };
    // Text selected inside a form field is the field's own, not the page's.
    var active = document.activeElement;
    if ((active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement)
            && typeof active.selectionStart === 'number' && active.selectionStart !== active.selectionEnd)
        return { error: 'The selection is not text.' };
    var sel = window.getSelection();
    if (!sel || sel.rangeCount === 0 || sel.isCollapsed)
        return { links: '' };
    function isLink(node) {
        return node instanceof HTMLAnchorElement && node.hasAttribute('href');
    }
    function isText(node) {
        return node.nodeType === Node.TEXT_NODE || node.nodeType === Node.CDATA_SECTION_NODE;
    }
    // The first node after everything inside this one.
    function following(node) {
        for (var n = node; n; n = n.parentNode) {
            if (n.nextSibling)
                return n.nextSibling;
        }
        return null;
    }
    var blank = /\s/;
    // A boundary as the first node at or after it in document order, and an
    // offset into that node when the boundary lies inside a text.
    function boundary(container, offset) {
        if (container instanceof CharacterData)
            return { node: container, offset: isText(container) ? offset : 0 };
        var child = container.childNodes[offset];
        return { node: child ? child : following(container), offset: 0 };
    }
    var result = [];
    for (var i = 0; i < sel.rangeCount; ++i) {
        var range = sel.getRangeAt(i);
        var start = boundary(range.startContainer, range.startOffset);
        var end = boundary(range.endContainer, range.endOffset);
        // Walk the smallest part of the page that holds the range and every
        // link around it.
        var root = range.commonAncestorContainer;
        for (var up = root; up; up = up.parentNode) {
            if (isLink(up))
                root = up;
        }
        var inside = false;
        var open = [];  // links whose content is being walked, outermost first
        var links = []; // every link met, in document order
        var startNode = start.node, endNode = end.node;
        var walker = document.createTreeWalker(root, NodeFilter.SHOW_ALL);
        // Most nodes of a page lie outside every link: for them only the
        // boundaries matter, so the loop does as little as it can there.
        for (var node = root; node; node = walker.nextNode()) {
            if (open.length) {
                while (open.length && open[open.length - 1].after === node)
                    open.pop();
            }
            if (node === startNode)
                inside = true;
            var type = node.nodeType;
            var text = type === 3 || type === 4;
            if (node === endNode && !text)
                inside = false;
            var piece = null;
            if (type === 1) {
                var name = node.nodeName;
                if ((name === 'A' || name === 'a') && isLink(node)) {
                    var entry = { link: node, after: following(node), whole: true, pieces: 0, at: inside };
                    open.push(entry);
                    links.push(entry);
                }
                if (open.length && !node.firstChild)
                    piece = inside;
            } else if (text) {
                if (open.length) {
                    var data = node.data;
                    var first = 0, last = data.length;
                    while (first < last && blank.test(data[first]))
                        ++first;
                    while (last > first && blank.test(data[last - 1]))
                        --last;
                    if (first < last) {
                        var from = node === startNode ? start.offset : 0;
                        var to = node === endNode ? end.offset : data.length;
                        piece = inside && from <= first && to >= last;
                    }
                }
                if (node === endNode)
                    inside = false;
            }
            if (piece !== null) {
                for (var k = 0; k < open.length; ++k) {
                    open[k].whole = open[k].whole && piece;
                    ++open[k].pieces;
                }
            }
        }
        links.forEach(function (entry) {
            if (entry.whole && (entry.pieces > 0 || entry.at))
                result.push(entry.link.href);
        });
    }
    // One string: the engine hands a long list of strings over to the
    // program many times slower. An address holds no line feed (the URL
    // parser removes them).
    return { links: result.join('\n') };
})()
)JS";

} // namespace

namespace {

// What the pages of this process tell the program, and how it knows that the
// page's own scripts did not say it.
//
// A script of the program's own world (ApplicationWorld, apart from the
// page's scripts, in every frame) listens for the input events the engine
// raises when the user changes an editable part of the page: typed, pasted,
// dropped, composed with an input method, undone. It says so on the console,
// where the control reads it, prefixed with a mark drawn at random once per
// process: the page's scripts can neither see the program's world nor guess
// the mark, so they cannot speak for it. (No channel object is exposed to
// pages for it.)
//
// Whether the page set a beforeunload handler only the page's own world can
// see: a small script runs there before the page's first script and notes a
// handler added to the window (addEventListener or the onbeforeunload
// property of the window, the body or a frameset) by raising an event of a
// random name on the window, which the program's world passes on. A page
// that raises that event itself only claims what setting a handler would
// have given it. The handler wrapped in a Proxy keeps its name, length and
// native source text.
struct TPageSignals
{
    QString mark;
    QString inputScript;
    QString unloadScript;
};

QString randomHex(int words)
{
    QString hex;
    for (int i = 0; i < words; ++i)
        hex += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return hex;
}

const TPageSignals &pageSignals()
{
    static const TPageSignals made = [] {
        TPageSignals s;
        s.mark = u"vl-"_s + randomHex(4);
        const QString eventName = u"vl-"_s + randomHex(4);
        s.inputScript = uR"JS(
(function () {
    var mark = '%1', told = {};
    function tell(what) {
        if (told[what])
            return;
        told[what] = true;
        console.debug(mark + ' ' + what);
    }
    window.addEventListener('input', function (e) {
        if (e.isTrusted)
            tell('input');
    }, true);
    window.addEventListener('%2', function () { tell('beforeunload'); }, true);
    // A handler written into the body's markup sets no property by script.
    function markup() {
        var body = document.body;
        if (body && body.hasAttribute('onbeforeunload'))
            tell('beforeunload');
    }
    document.addEventListener('DOMContentLoaded', markup, true);
    window.addEventListener('load', markup, true);
})();
)JS"_s.arg(s.mark, eventName);
        s.unloadScript = uR"JS(
(function () {
    var win = window, name = '%1', told = false;
    var apply = Reflect.apply, dispatch = EventTarget.prototype.dispatchEvent, Ev = Event;
    function tell() {
        if (told)
            return;
        told = true;
        try { apply(dispatch, win, [new Ev(name)]); } catch (e) { }
    }
    var add = EventTarget.prototype.addEventListener;
    EventTarget.prototype.addEventListener = new Proxy(add, {
        apply: function (target, self, args) {
            try {
                if ((self === win || self === undefined || self === null) && args[1]
                        && typeof args[0] === 'string' && args[0].toLowerCase() === 'beforeunload')
                    tell();
            } catch (e) { }
            return apply(target, self, args);
        }
    });
    function hookSetter(holder) {
        for (var o = holder; o; o = Object.getPrototypeOf(o)) {
            var d = Object.getOwnPropertyDescriptor(o, 'onbeforeunload');
            if (!d)
                continue;
            if (d.set && d.configurable) {
                d.set = new Proxy(d.set, {
                    apply: function (target, self, args) {
                        if (args[0])
                            tell();
                        return apply(target, self, args);
                    }
                });
                Object.defineProperty(o, 'onbeforeunload', d);
            }
            return;
        }
    }
    hookSetter(win);
    if (typeof HTMLBodyElement === 'function')
        hookSetter(HTMLBodyElement.prototype);
    if (typeof HTMLFrameSetElement === 'function')
        hookSetter(HTMLFrameSetElement.prototype);
})();
)JS"_s.arg(eventName);
        return s;
    }();
    return made;
}

void installPageSignals(QWebEnginePage *page)
{
    const TPageSignals &made = pageSignals();
    // Both run in every frame before the page's own scripts.
    const auto insert = [page](const QString &name, quint32 world, const QString &source) {
        QWebEngineScript script;
        script.setName(name);
        script.setWorldId(world);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setRunsOnSubFrames(true);
        script.setSourceCode(source);
        page->scripts().insert(script);
    };
    insert(u"vestaline-input"_s, QWebEngineScript::ApplicationWorld, made.inputScript);
    insert(u"vestaline-unload"_s, QWebEngineScript::MainWorld, made.unloadScript);
}

} // namespace

// Watches the input over the pages of our controls.
// - Removes Alt from mouse clicks: the engine turns an Alt-click on a link
//   into a download. The program still sees Alt: the click reports it through
//   SetAltLatch, and the modifier tracker drops it again when the Alt key is
//   released.
// - Tells a control when the user presses a mouse button or a key over its
//   page, so that the program can tell what the user asked for from what the
//   page does by itself.
class TPageInputFilter : public QObject
{
public:
    using QObject::QObject;

    static void ensureInstalled()
    {
        static QPointer<TPageInputFilter> filter;
        if (!filter) {
            filter = new TPageInputFilter(qApp);
            qApp->installEventFilter(filter);
        }
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            TRestrictedWebBrowser *control = controlUnder(watched);
            // The mouse's back and forward buttons step through the tree,
            // not through the engine's own history.
            if (control
                && (mouse->button() == Qt::BackButton || mouse->button() == Qt::ForwardButton)) {
                if (event->type() == QEvent::MouseButtonPress)
                    Q_EMIT control->stepRequested(mouse->button() == Qt::BackButton ? -1 : 1);
                return true;
            }
            if (!mouse->modifiers().testFlag(Qt::AltModifier)) {
                SetAltLatch(false);
            } else if (control) {
                mouse->setModifiers(mouse->modifiers() & ~Qt::AltModifier);
                SetAltLatch(true);
            }
            if (control && event->type() != QEvent::MouseButtonRelease)
                control->onUserInput();
            break;
        }
        case QEvent::KeyPress:
            if (TRestrictedWebBrowser *control = controlUnder(watched)) {
                control->onUserInput();
                control->onKeyInput(*static_cast<QKeyEvent *>(event));
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The control whose page the widget belongs to, or none.
    static TRestrictedWebBrowser *controlUnder(QObject *watched)
    {
        if (!watched->isWidgetType())
            return nullptr;
        for (QWidget *w = static_cast<QWidget *>(watched); w; w = w->parentWidget()) {
            if (qobject_cast<QWebEngineView *>(w))
                return qobject_cast<TRestrictedWebBrowser *>(w->parentWidget());
        }
        return nullptr;
    }
};

namespace {

// Wraps the engine's new-window request so that another control can host it.
class TEngineNewWindowRequest : public TNewWindowRequest
{
public:
    explicit TEngineNewWindowRequest(QWebEngineNewWindowRequest &request) : request(request) { }
    QWebEngineNewWindowRequest &request;
};

} // namespace

// The page of a control: hands navigation requests to the control, refuses
// to create windows itself (new windows go through newWindowRequested) and
// keeps script dialogs quiet in silent mode.
class TRestrictedWebPage : public QWebEnginePage
{
public:
    TRestrictedWebPage(QWebEngineProfile *profile, TRestrictedWebBrowser *control, QObject *parent)
        : QWebEnginePage(profile, parent), control(control)
    {
    }

    TRestrictedWebBrowser *control;
    bool silent = false;

    // Back and Forward of the page's menu step through the tree.
    void triggerAction(WebAction action, bool checked = false) override
    {
        if (control && (action == Back || action == Forward)) {
            Q_EMIT control->stepRequested(action == Back ? -1 : 1);
            return;
        }
        QWebEnginePage::triggerAction(action, checked);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!control)
            return false;
        if (type == NavigationTypeRedirect)
            return control->onRedirect(url, isMainFrame);
        return control->onAcceptNavigation(url, isMainFrame);
    }

    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override
    {
        if (!silent)
            QWebEnginePage::javaScriptAlert(securityOrigin, msg);
    }

    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override
    {
        // A refused beforeunload confirm makes the engine drop the next load
        // without a word, so a silent page always agrees to leave.
        if (silent)
            return isUnloadConfirm(msg);
        return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
    }

    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                          const QString &defaultValue, QString *result) override
    {
        if (silent)
            return false;
        return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override
    {
        // What the program's own scripts say is for the program only.
        const QString &mark = pageSignals().mark;
        if (message.startsWith(mark)) {
            if (control)
                control->onPageSignal(QStringView(message).mid(mark.size()).trimmed());
            return;
        }
        if (!silent)
            QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
    }
};

namespace {
// The site that asks for a log-in as the user must judge it: scheme, host
// and port, always with the port (a site's other ports may be anyone's).
QString loginSite(const QUrl &url)
{
    int defaultPort = -1;
    if (url.scheme() == u"http" || url.scheme() == u"ws")
        defaultPort = 80;
    else if (url.scheme() == u"https" || url.scheme() == u"wss")
        defaultPort = 443;
    else if (url.scheme() == u"ftp")
        defaultPort = 21;
    QUrl site;
    site.setScheme(url.scheme());
    site.setHost(url.host());
    site.setPort(url.port(defaultPort));
    return site.toString();
}
} // namespace

TRestrictedWebBrowser::TRestrictedWebBrowser(QWidget *parent) : TBrowserControl(parent)
{
    TPageInputFilter::ensureInstalled();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(this);
    layout->addWidget(m_view);
    setFocusProxy(m_view);

    QWebEngineProfile *profile = VestalineProfile();
    // The view shows the page and deletes it with itself.
    m_page = new TRestrictedWebPage(profile, this, m_view);
    m_view->setPage(m_page);
    installPageSignals(m_page);

    // The page's own context menu keeps its link commands, with the meaning
    // they have in a tree of pages: the engine would turn them into a
    // request for a new window, which the pop-up rules would refuse.
    linkCommand(QWebEnginePage::OpenLinkInNewTab, LinkCommand::AsUnreadNode,
                u"Open link as unread node"_s);
    linkCommand(QWebEnginePage::OpenLinkInNewBackgroundTab, LinkCommand::AsUnreadNode,
                u"Open link as unread node"_s);
    linkCommand(QWebEnginePage::OpenLinkInNewWindow, LinkCommand::InNewInstance,
                u"Open link in new browser instance"_s);

    m_commitWatch.setInterval(250);
    connect(&m_commitWatch, &QTimer::timeout, this, &TRestrictedWebBrowser::watchCommit);
    connect(m_page, &QWebEnginePage::urlChanged, this, &TRestrictedWebBrowser::onUrlChanged);
    connect(m_page, &QWebEnginePage::loadingChanged, this,
            &TRestrictedWebBrowser::onLoadingChanged);
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int progress) {
        if (IBrowserEvents *e = events())
            e->Web1ProgressChange(this, progress, 100);
    });
    connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString &title) {
        if (IBrowserEvents *e = events())
            e->Web1TitleChange(this, title);
    });
    connect(m_page, &QWebEnginePage::linkHovered, this, [this](const QString &url) {
        if (IBrowserEvents *e = events())
            e->Web1StatusTextChange(this, url);
    });
    connect(m_page, &QWebEnginePage::newWindowRequested, this,
            &TRestrictedWebBrowser::onNewWindowRequested);
    // What the page is doing, for whoever decides whether it may rest.
    connect(m_page, &QWebEnginePage::loadingChanged, this, &TBrowserControl::activityChanged);
    connect(m_page, &QWebEnginePage::recentlyAudibleChanged, this, &TBrowserControl::activityChanged);
    connect(m_page, &QWebEnginePage::recommendedStateChanged, this, &TBrowserControl::activityChanged);
    connect(m_page, &QWebEnginePage::visibleChanged, this, &TBrowserControl::activityChanged);
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, [this] {
        if (IBrowserEvents *e = events())
            e->Web1WebClose(this);
    });
    connect(m_page, &QWebEnginePage::geometryChangeRequested, this,
            &TRestrictedWebBrowser::onGeometryChangeRequested);
    // The downloads' own follower listens first: it takes the engine's
    // retries of downloads it follows before any control sees them.
    TEngineDownloads::Instance();
    connect(profile, &QWebEngineProfile::downloadRequested, this,
            &TRestrictedWebBrowser::onDownloadRequested);
    connect(&TDownloadList::Instance(), &TDownloadList::changed, this, &TRestrictedWebBrowser::reportListed);
    connect(m_page, &QWebEnginePage::authenticationRequired, this,
            [this](const QUrl &url, QAuthenticator *authenticator) {
                onLogin(authenticator, loginSite(url), false);
            });
    connect(m_page, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &, QAuthenticator *authenticator, const QString &proxyHost) {
                onLogin(authenticator, proxyHost, true);
            });
    // A page element (a video) may fill the screen; the program makes room.
    m_page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    connect(m_page, &QWebEnginePage::fullScreenRequested, this,
            [this](QWebEngineFullScreenRequest request) {
                request.accept();
                Q_EMIT fullScreenRequested(request.toggleOn());
            });
    connect(m_view, &QWebEngineView::printFinished, this, [this](bool ok) {
        if (auto done = std::exchange(m_printDone, {}))
            done(ok);
    });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            &TRestrictedWebBrowser::showPageMenu);
    // The engine zooms on Ctrl+wheel by itself, past the zoom the program
    // set: the wheel over the page reaches the program instead.
    m_view->installEventFilter(this);
    if (QWidget *proxy = m_view->focusProxy())
        proxy->installEventFilter(this);
}

TRestrictedWebBrowser::~TRestrictedWebBrowser()
{
    m_closing = true;
    // The tools belong to this page and end with it.
    delete m_devTools;
    // The view and its page go first, while this object is still whole: a
    // page being torn down may still report, and must not reach us.
    m_page->control = nullptr;
    m_page->disconnect(this);
    if (!m_printDone) {
        // A navigation that has just ended without a page may be turning into
        // a download, which the engine hands over a moment later, and only
        // while the page is there: the page waits for it without this
        // control.
        if (m_abandonedAt.isValid() && m_abandonedAt.elapsed() < DownloadHandOverMs)
            TEngineDownloads::Instance().KeepPage(m_view, m_page);
        else
            delete m_view;
        return;
    }
    // A print still runs on the view and its printer: both must outlive it.
    QWebEngineView *view = m_view;
    view->hide();
    view->setParent(nullptr);
    connect(view, &QWebEngineView::printFinished, view,
            [view, done = std::exchange(m_printDone, {})](bool) { view->deleteLater(); });
}

QWebEnginePage *TRestrictedWebBrowser::page() const
{
    return m_page;
}

void TRestrictedWebBrowser::linkCommand(int webAction, LinkCommand command, const QString &text)
{
    QAction *action = m_page->action(QWebEnginePage::WebAction(webAction));
    action->setText(text);
    // The page's own handling of the action asks for a new window.
    action->disconnect(m_page);
    connect(action, &QAction::triggered, this, [this, command] {
        const QWebEngineContextMenuRequest *request = m_view->lastContextMenuRequest();
        if (!request || request->linkUrl().isEmpty())
            return;
        if (IBrowserEvents *e = events())
            e->Web1LinkCommand(this, command, request->linkUrl().toString());
    });
}

void TRestrictedWebBrowser::navigate(const QString &address)
{
    // An address is loaded as the address it is: what the user typed was
    // made one before it got here. Script, data and the engine's own
    // addresses are never loaded for a node, whichever page is on screen.
    if (!IsDocumentAddress(address, TAddressOrigin::Stored))
        return;
    // load(), not setUrl(): setUrl reports the new address before the
    // navigation even exists.
    // The tolerant parse takes the engine's own pretty form of an address
    // (spaces), and guesses nothing: no scheme, host or file is made up.
    m_page->load(QUrl(address, QUrl::TolerantMode));
}

void TRestrictedWebBrowser::refresh()
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

bool TRestrictedWebBrowser::historyGo(const QString &address)
{
    QWebEngineHistory *history = m_page->history();
    const QList<QWebEngineHistoryItem> items = history->items();
    const int current = history->currentItemIndex();
    const QUrl wanted(address, QUrl::TolerantMode);
    auto matches = [&](int i) {
        const QUrl url = items.at(i).url();
        return url.toString() == address || url == wanted;
    };
    // The nearest other entry with that address, looking back first.
    for (int distance = 1; distance < items.size(); ++distance) {
        for (int i : { current - distance, current + distance }) {
            if (i >= 0 && i < items.size() && matches(i)) {
                m_historyJumpPending = true;
                history->goToItem(items.at(i));
                return true;
            }
        }
    }
    return false;
}

void TRestrictedWebBrowser::setSilent(bool silent)
{
    m_page->silent = silent;
}

bool TRestrictedWebBrowser::silent() const
{
    return m_page->silent;
}

void TRestrictedWebBrowser::takeFocus()
{
    m_view->setFocus();
}

void TRestrictedWebBrowser::hostNewWindow(TNewWindowRequest &request)
{
    if (auto *engineRequest = dynamic_cast<TEngineNewWindowRequest *>(&request))
        engineRequest->request.openIn(m_page);
}

void TRestrictedWebBrowser::plainText(qsizetype maxChars,
                                      std::function<void(const QString &text)> callback)
{
    // Read in the page, so that only what is wanted leaves it; a page that
    // cannot answer gives an empty text.
    QPointer<TRestrictedWebBrowser> self(this);
    m_page->runJavaScript(PageTextScript(maxChars), QWebEngineScript::ApplicationWorld,
                          [self, maxChars, callback = std::move(callback)](const QVariant &result) {
                              if (!self || self->m_closing)
                                  return;
                              QString text = result.toString();
                              text.truncate(PageTextHead(text, maxChars).size());
                              callback(text);
                          });
}

void TRestrictedWebBrowser::selectionLinks(SelectionLinksCallback callback)
{
    m_page->runJavaScript(QLatin1String(SelectionLinksScript), QWebEngineScript::ApplicationWorld,
                          [callback = std::move(callback)](const QVariant &result) {
                              if (!callback)
                                  return;
                              // No answer at all: the script could not run or
                              // failed on this page.
                              const QVariantMap answer = result.toMap();
                              if (answer.contains(QStringLiteral("links")))
                                  callback(answer.value(QStringLiteral("links"))
                                                   .toString()
                                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                                           QString());
                              else if (answer.contains(QStringLiteral("error")))
                                  callback({}, answer.value(QStringLiteral("error")).toString());
                              else
                                  callback({}, QStringLiteral("The selection could not be read."));
                          });
}

void TRestrictedWebBrowser::findText(const QString &text, bool backward,
                                     std::function<void(int, int)> callback)
{
    QWebEnginePage::FindFlags flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    m_page->findText(text, flags,
                     [callback = std::move(callback)](const QWebEngineFindTextResult &result) {
                         if (callback)
                             callback(result.activeMatch(), result.numberOfMatches());
                     });
}

void TRestrictedWebBrowser::stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

void TRestrictedWebBrowser::print(QPrinter *printer, std::function<void(bool)> done)
{
    // One print at a time: the engine refuses a second while one runs.
    if (m_printDone) {
        if (done)
            done(false);
        return;
    }
    m_printDone = done ? std::move(done) : [](bool) { };
    m_view->print(printer);
}

void TRestrictedWebBrowser::savePage(const QString &path, SaveFormat format)
{
    m_page->save(path, format == SaveFormat::SingleFile
                               ? QWebEngineDownloadRequest::MimeHtmlSaveFormat
                               : QWebEngineDownloadRequest::CompleteHtmlSaveFormat);
}

void TRestrictedWebBrowser::showDevTools()
{
    if (!m_devTools) {
        auto *tools = new QWebEngineView;
        tools->setAttribute(Qt::WA_DeleteOnClose);
        tools->setObjectName(u"DevTools"_s);
        tools->setWindowTitle(u"Developer tools"_s);
        auto *toolsPage = new QWebEnginePage(m_page->profile(), tools);
        tools->setPage(toolsPage);
        m_page->setDevToolsPage(toolsPage);
        tools->resize(900, 600);
        m_devTools = tools;
    }
    m_devTools->show();
    m_devTools->raise();
    m_devTools->activateWindow();
}

void TRestrictedWebBrowser::exitFullScreen()
{
    m_page->triggerAction(QWebEnginePage::ExitFullScreen);
}

void TRestrictedWebBrowser::showPageMenu(const QPoint &pos)
{
    QMenu *menu = m_view->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The engine enables Back and Forward by its own history; here they
    // step through the tree, so the program says when they can.
    for (auto [action, direction] : {std::pair(QWebEnginePage::Back, -1), std::pair(QWebEnginePage::Forward, 1)})
        m_page->action(action)->setEnabled(CanStep && CanStep(direction));
    // A link that loads no document (a script, data) cannot become a node.
    const QWebEngineContextMenuRequest *request = m_view->lastContextMenuRequest();
    const bool document = request && !request->linkUrl().isEmpty()
            && IsDocumentAddress(request->linkUrl().toString(), TAddressOrigin::Page, m_page->url().toString());
    for (auto action : {QWebEnginePage::OpenLinkInNewTab, QWebEnginePage::OpenLinkInNewBackgroundTab,
                        QWebEnginePage::OpenLinkInNewWindow})
        m_page->action(action)->setEnabled(document);
    // On a misspelt word the engine's menu starts with its suggestions, each
    // replacing the word, and a separator; when it has none, it says nothing
    // of the word: the menu says there are none.
    if (request && !request->misspelledWord().isEmpty() && request->spellCheckerSuggestions().isEmpty()) {
        QAction *first = menu->actions().value(0);
        auto *none = new QAction(QCoreApplication::translate("TRestrictedWebBrowser", "No suggestions"), menu);
        none->setEnabled(false);
        menu->insertAction(first, none);
        menu->insertSeparator(first);
    }
    if (PageMenuActions) {
        if (const QList<QAction *> actions = PageMenuActions(); !actions.isEmpty()) {
            menu->addSeparator();
            menu->addActions(actions);
        }
    }
    menu->popup(m_view->mapToGlobal(pos));
}

void TRestrictedWebBrowser::onLogin(QAuthenticator *authenticator, const QString &site, bool proxy)
{
    IBrowserEvents *e = events();
    const IBrowserEvents::LoginRequest request{site, authenticator->realm(), proxy};
    QString user;
    QString password;
    // The dialog that asks runs a loop of its own, in which this control
    // may be released; the engine's authenticator stays valid.
    QPointer<TRestrictedWebBrowser> guard(this);
    if (e && e->Web1Login(this, request, user, password) && guard) {
        authenticator->setUser(user);
        authenticator->setPassword(password);
    } else {
        // An empty authenticator cancels: the page shows the server's answer.
        *authenticator = QAuthenticator();
    }
}

void TRestrictedWebBrowser::setZoomFactor(double factor)
{
    m_zoomFactor = factor;
    m_page->setZoomFactor(factor);
}

bool TRestrictedWebBrowser::eventFilter(QObject *watched, QEvent *event)
{
    // The view creates the widget that shows the page (its focus proxy)
    // later and again after a renderer crash: watch whatever child it adds.
    if (event->type() == QEvent::ChildAdded && watched == m_view) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
    } else if (event->type() == QEvent::Wheel && watched != m_view) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
            const int delta = wheel->angleDelta().y();
            if (delta != 0)
                Q_EMIT zoomRequested(delta > 0 ? 1 : -1);
            return true;
        }
    }
    return TBrowserControl::eventFilter(watched, event);
}

void TRestrictedWebBrowser::resizeEvent(QResizeEvent *event)
{
    TBrowserControl::resizeEvent(event);
    if (IBrowserEvents *e = events()) {
        quint16 width = clampSize(event->size().width());
        quint16 height = clampSize(event->size().height());
        e->Web1WebResize(this, width, height);
    }
}

bool TRestrictedWebBrowser::onAcceptNavigation(const QUrl &url, bool isMainFrame)
{
    // Whatever this navigation is, it is the next one after a jump: the
    // jump is either this navigation or was dropped by the engine.
    m_historyJumpPending = false;
    bool cancel = false;
    if (IBrowserEvents *e = events())
        e->Web1BeforeNavigate2(this, isMainFrame, url.toString(), cancel);
    if (!cancel && isMainFrame) {
        // A navigation still waiting for its commit is replaced by this one:
        // it never shows its page.
        if (m_commitPending)
            abandonPending();
        m_commitPending = true;
        m_pendingUrl = url;
        m_commitWatch.start();
    }
    return !cancel;
}

bool TRestrictedWebBrowser::onRedirect(const QUrl &url, bool isMainFrame)
{
    // Qt WebEngine gives server redirects and the navigations a page starts
    // by itself (location.reload(), a script or meta refresh moving on) one
    // type. A server redirect continues a navigation that was already decided
    // and has not committed yet: it is not a navigation of its own, and the
    // commit reports the final address. A sub-frame's redirect is let through
    // as sub-frame navigations are.
    if (!isMainFrame)
        return true;
    if (!m_commitPending)
        return onAcceptNavigation(url, isMainFrame);
    m_pendingUrl = url;
    return true;
}

void TRestrictedWebBrowser::onUrlChanged(const QUrl &url)
{
    // A main-frame navigation commits with its first address change. Without
    // an accepted navigation the page moved within its document: a fragment,
    // pushState or a history step between entries of the same document.
    if (m_commitPending) {
        forgetInput();
        reportCommit(url, false);
        return;
    }
    // A page hosting a new window shows the requested address even when its
    // navigation was cancelled; that is no move within a document.
    if (!m_hasDocument
        || url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                != m_committedUrl.adjusted(QUrl::RemovePath | QUrl::RemoveQuery
                                           | QUrl::RemoveFragment))
        return;
    // A new entry is recorded like any navigation, and so is a history jump
    // that this control was asked for and that stayed within the document:
    // the program waits for the jump's before-navigate event. Either has
    // already happened, so the answer cannot stop it.
    if (m_historyJumpPending || historyGrew()) {
        m_historyJumpPending = false;
        bool cancel = false;
        if (IBrowserEvents *e = events())
            e->Web1BeforeNavigate2(this, true, url.toString(), cancel);
    }
    reportCommit(url, true);
    // The engine reports no title for a move within the document, yet the
    // node the move may have made shows the document's title as any page's
    // node does.
    if (IBrowserEvents *e = events())
        e->Web1TitleChange(this, m_page->title());
}

void TRestrictedWebBrowser::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    m_loading = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
    if (m_loading)
        return;
    // The load ended. A navigation to the address already shown (reload, a
    // link to the page itself) commits without an address change; it counts
    // as committed once it has a document, an error page included. A load
    // that ended without one (a download, a 204 answer, a stop) leaves the
    // page as it was, and the program hears that it never arrived.
    bool abandoned = false;
    if (m_commitPending && info.url() == m_pendingUrl) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus || info.isErrorPage()) {
            forgetInput();
            reportCommit(info.url(), false);
        }
        else
            abandoned = true;
    }
    if (IBrowserEvents *e = events())
        e->Web1ProgressChange(this, 0, 0);
    if (abandoned) {
        if (m_commitPending)
            abandonPending();
        return;
    }
    // The engine tells of the load's end before this; told here, it comes
    // after the commit of the document that loaded.
    Q_EMIT loadFinished(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
}

void TRestrictedWebBrowser::abandonPending()
{
    m_abandonedAt.start();
    m_commitPending = false;
    m_commitWatch.stop();
    if (IBrowserEvents *e = events())
        e->Web1NavigateAbandoned(this, m_pendingUrl.toString());
}

void TRestrictedWebBrowser::watchCommit()
{
    // A navigation started from a page that ends without a document (a 204
    // answer) reports no end of its load: the page just stops loading.
    if (!m_commitPending)
        m_commitWatch.stop();
    else if (!m_page->isLoading())
        abandonPending();
}

void TRestrictedWebBrowser::reportCommit(const QUrl &url, bool sameDocument)
{
    m_abandonedAt.invalidate();
    m_commitPending = false;
    m_commitWatch.stop();
    m_hasDocument = true;
    m_committedUrl = url;
    snapshotHistory();
    if (IBrowserEvents *e = events())
        e->Web1NavigateComplete2(this, true, url.toString());
    Q_EMIT committed(sameDocument);
}

bool TRestrictedWebBrowser::historyGrew() const
{
    QWebEngineHistory *history = m_page->history();
    const int count = history->count();
    const int index = history->currentItemIndex();
    if (count > m_historyUrls.size())
        return true;
    // A new entry that replaced the entries ahead of the old one keeps the
    // count: the current entry is one step ahead, is the last one, and is not
    // the entry that stood there before.
    return index == m_historyIndex + 1 && index == count - 1 && index < m_historyUrls.size()
            && history->itemAt(index).url() != m_historyUrls.at(index);
}

void TRestrictedWebBrowser::snapshotHistory()
{
    QWebEngineHistory *history = m_page->history();
    m_historyUrls.clear();
    for (const QWebEngineHistoryItem &item : history->items())
        m_historyUrls.append(item.url());
    m_historyIndex = history->currentItemIndex();
}

void TRestrictedWebBrowser::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    TBrowserControl *host = nullptr;
    bool cancel = true;
    // A middle click on a link asks for it in a background tab, with no key
    // held; a Ctrl-click does the same.
    const bool background =
            request.destination() == QWebEngineNewWindowRequest::InNewBackgroundTab;
    if (IBrowserEvents *e = events())
        e->Web1NewWindow2(this, background, host, cancel);
    // A refused request is left alone: the page's window.open gets a window
    // that is already closed.
    if (cancel || !host)
        return;
    TEngineNewWindowRequest wrapped(request);
    host->hostNewWindow(wrapped);
}

void TRestrictedWebBrowser::onUserInput()
{
    if (!m_used) {
        m_used = true;
        if (m_unloadHandler)
            Q_EMIT activityChanged();
    }
    if (IBrowserEvents *e = events())
        e->Web1UserInput(this);
}

void TRestrictedWebBrowser::onGeometryChangeRequested(const QRect &geometry)
{
    IBrowserEvents *e = events();
    if (!e)
        return;
    // The page sees the whole top-level window, frame included, as its
    // window and asks for that window's new frame geometry. Reported is what
    // the request means for this control: the same shift and the same growth.
    const QRect outer = window()->frameGeometry();
    if (geometry.topLeft() != outer.topLeft()) {
        const QPoint position = mapToGlobal(QPoint(0, 0)) + geometry.topLeft() - outer.topLeft();
        qint16 left = clampPosition(position.x());
        qint16 top = clampPosition(position.y());
        e->Web1WebMove(this, left, top);
    }
    if (geometry.size() != outer.size()) {
        const QSize newSize = size() + geometry.size() - outer.size();
        quint16 width = clampSize(newSize.width());
        quint16 height = clampSize(newSize.height());
        e->Web1WebResize(this, width, height);
    }
}

void TRestrictedWebBrowser::onDownloadRequested(QWebEngineDownloadRequest *download)
{
    // The engine's own tries of a download and the list's retries were taken
    // (accepted) before, by TEngineDownloads. Their page may be gone, and Qt
    // 6.4's page() of such a request reads the deleted page: it is not asked.
    if (download->state() != QWebEngineDownloadRequest::DownloadRequested && !download->isSavePageDownload())
        return;
    // The profile is shared: each control answers for its own page only.
    if (download->page() != m_page)
        return;
    // Saving the page: the program has chosen the file already, and the
    // engine may have accepted the download by itself.
    if (download->isSavePageDownload()) {
        followSavedPage(download, QDir(download->downloadDirectory()).filePath(download->downloadFileName()));
        if (download->state() == QWebEngineDownloadRequest::DownloadRequested)
            download->accept();
        return;
    }
    if (download->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    // The page has handed over its download: it need not wait for one when
    // this control goes.
    m_abandonedAt.invalidate();
    // The download is the process's from here: its question, if the user is
    // asked, outlives this control and its window. This control hears which
    // entry it became, if it is still there then.
    QPointer<TRestrictedWebBrowser> self(this);
    TEngineDownloads::Instance().Offer(download, window(), [self](quint64 id) {
        if (!self)
            return;
        self->m_listed.insert(id);
        self->reportListed(id);
    });
}

void TRestrictedWebBrowser::reportListed(quint64 id)
{
    const TDownloadEntry *entry = TDownloadList::Instance().Find(id);
    if (!entry || !m_listed.contains(id))
        return;
    TDownloadReport r;
    r.fileName = entry->fileName;
    r.path = entry->path;
    r.receivedBytes = entry->receivedBytes;
    r.totalBytes = entry->totalBytes;
    switch (entry->state) {
    case TDownloadEntry::Running:
        r.state = TDownloadReport::Running;
        break;
    case TDownloadEntry::Finished:
        r.state = TDownloadReport::Finished;
        break;
    case TDownloadEntry::Cancelled:
        r.state = TDownloadReport::Failed;
        r.error = u"cancelled"_s;
        break;
    case TDownloadEntry::Failed:
        r.state = TDownloadReport::Failed;
        r.error = entry->error;
        break;
    }
    Q_EMIT downloadChanged(r);
}

void TRestrictedWebBrowser::followSavedPage(QWebEngineDownloadRequest *download, const QString &path)
{
    const quint32 id = download->id();
    TSavedPage &saved = m_savedPages[id];
    saved.request = download;
    saved.ended = false;
    auto report = [this, download, path, id] {
        // One end per save: what a finished or failed request still says
        // (its byte count falling back, its teardown) is not reported.
        TSavedPage &saved = m_savedPages[id];
        if (saved.ended || saved.request != download)
            return;
        TDownloadReport r;
        r.fileName = QFileInfo(path).fileName();
        r.path = path;
        r.receivedBytes = download->receivedBytes();
        r.totalBytes = download->totalBytes();
        switch (download->state()) {
        case QWebEngineDownloadRequest::DownloadCompleted:
            r.state = TDownloadReport::Finished;
            break;
        case QWebEngineDownloadRequest::DownloadCancelled:
        case QWebEngineDownloadRequest::DownloadInterrupted:
            r.state = TDownloadReport::Failed;
            r.error = TEngineDownloads::FailureText(download);
            break;
        default:
            break;
        }
        saved.ended = r.state != TDownloadReport::Running;
        Q_EMIT downloadChanged(r);
    };
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, report);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, report);
    connect(download, &QWebEngineDownloadRequest::stateChanged, this, report);
}

void TRestrictedWebBrowser::onKeyInput(const QKeyEvent &key)
{
    // A key types when it gives text or deletes some, and only while the
    // page has an editable element focused: the engine turns input methods
    // on for its view exactly then. Keys that scroll or move the focus
    // leave nothing to lose.
    const bool edits = (!key.text().isEmpty() && key.text().at(0).isPrint())
            || key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete;
    if (!edits || key.modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    QWidget *proxy = m_view->focusProxy();
    if (proxy && proxy->inputMethodQuery(Qt::ImEnabled).toBool())
        setTyped(true);
}

void TRestrictedWebBrowser::setTyped(bool typed)
{
    if (m_typed == typed)
        return;
    m_typed = typed;
    Q_EMIT activityChanged();
}

void TRestrictedWebBrowser::onPageSignal(QStringView what)
{
    if (what == u"input") {
        setTyped(true);
    } else if (what == u"beforeunload" && !m_unloadHandler) {
        m_unloadHandler = true;
        if (m_used)
            Q_EMIT activityChanged();
    }
}

void TRestrictedWebBrowser::forgetInput()
{
    m_used = false;
    m_unloadHandler = false;
    setTyped(false);
}

void TRestrictedWebBrowser::setLifecycle(Lifecycle state)
{
    using Engine = QWebEnginePage::LifecycleState;
    if (state == Lifecycle::Active) {
        m_page->setLifecycleState(Engine::Active);
        return;
    }
    // The engine refuses to freeze a page on screen (and says so on the
    // terminal); a page still loading would stop where it is.
    if (!m_page->isVisible() && !m_page->isLoading())
        m_page->setLifecycleState(Engine::Frozen);
}

TBrowserControl::Lifecycle TRestrictedWebBrowser::lifecycle() const
{
    return m_page->lifecycleState() == QWebEnginePage::LifecycleState::Active ? Lifecycle::Active
                                                                              : Lifecycle::Frozen;
}

TPageActivity TRestrictedWebBrowser::activity() const
{
    TPageActivity a;
    a.loading = m_page->isLoading() || m_commitPending;
    a.audible = m_page->recentlyAudible();
    // Qt 6.4 does not say whether a page captures media. The engine's own
    // recommendation for a hidden page stays Active only for a page that is
    // loading, audible, capturing or inspected: with the first two ruled
    // out, the page is busy with something the program cannot see.
    a.capturing = !m_page->isVisible() && !a.loading && !a.audible
            && m_page->lifecycleState() == QWebEnginePage::LifecycleState::Active
            && m_page->recommendedState() == QWebEnginePage::LifecycleState::Active;
    // A page that asks before it is left says it holds something; the
    // engine asks only once the user has used the page, and so does this.
    a.formInput = m_typed || (m_unloadHandler && m_used);
    return a;
}

namespace {
// The blob: a mark, the stream version the engine's bytes were written with,
// the engine's bytes and their checksum, so that a damaged or foreign blob is
// refused before the engine reads a byte of it. The frame around the engine's
// bytes is written in one fixed stream version; the engine's bytes are read
// back in the version they were written with, so a history written before an
// upgrade of Qt still reads. One written by a newer Qt than this one cannot
// be read and is refused.
constexpr quint32 HistoryBlobMark = 0x564c4831; // "VLH1"
constexpr QDataStream::Version HistoryFrameVersion = QDataStream::Qt_6_0;
// Streams older than Qt 5's hold no history of this engine.
constexpr qint32 OldestHistoryVersion = QDataStream::Qt_5_0;
} // namespace

QByteArray TRestrictedWebBrowser::saveHistory() const
{
    QByteArray engineBytes;
    {
        QDataStream stream(&engineBytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_DefaultCompiledVersion);
        stream << *m_page->history();
    }
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out.setVersion(HistoryFrameVersion);
    out << HistoryBlobMark << qint32(QDataStream::Qt_DefaultCompiledVersion) << engineBytes
        << quint16(qChecksum(engineBytes));
    // Too large to keep: the page's node keeps its address only.
    if (blob.size() > MaxHistoryBytes)
        return {};
    return blob;
}

bool TRestrictedWebBrowser::restoreHistory(const QByteArray &blob)
{
    if (blob.size() > MaxHistoryBytes)
        return false;
    QDataStream in(blob);
    in.setVersion(HistoryFrameVersion);
    quint32 mark = 0;
    qint32 version = 0;
    QByteArray engineBytes;
    quint16 checksum = 0;
    in >> mark >> version >> engineBytes >> checksum;
    if (in.status() != QDataStream::Ok || !in.atEnd() || mark != HistoryBlobMark
        || version < OldestHistoryVersion || version > QDataStream::Qt_DefaultCompiledVersion
        || engineBytes.isEmpty() || checksum != qChecksum(engineBytes))
        return false;
    QDataStream engineIn(engineBytes);
    engineIn.setVersion(version);
    engineIn >> *m_page->history();
    // The engine may have skipped an entry on writing and left a stream
    // that does not read back.
    if (engineIn.status() != QDataStream::Ok) {
        m_page->history()->clear();
        return false;
    }
    return true;
}

TBrowserControl *CreateEngineControl(QWidget *parent)
{
    return new TRestrictedWebBrowser(parent);
}
