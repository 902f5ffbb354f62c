/*
 * Plays the part of a browser engine: requests are recorded in public fields, and events go
 * straight to m_events. A navigation has two halves, beforeNavigate asking for permission and
 * complete storing the result; load joins them, and navigate, historyGo and restoreHistory reach
 * it only when synchronous is set. Answers to selectionLinks and plainText pass through queues, so
 * a test can hold them back and release them in order. Calls on m_events are skipped while it is
 * null, but the signals are still emitted.
 */
#include "support/fakebrowsercontrol.h"

#include <QDataStream>
#include <QResizeEvent>
#include <utility>

FakeBrowserControl::FakeBrowserControl(QWidget *parent)
    : TBrowserControl(parent)
{
    // Controls are listed in creation order, the newest last. The destructor takes the entry out
    // again, so the list holds no deleted control.
    all().append(this);
}

FakeBrowserControl::~FakeBrowserControl() { all().removeOne(this); }

QList<FakeBrowserControl *> &FakeBrowserControl::all()
{
    static QList<FakeBrowserControl *> list;
    return list;
}

BrowserControlFactory FakeBrowserControl::factory()
{
    return [](QWidget *parent) -> TBrowserControl * { return new FakeBrowserControl(parent); };
}

void FakeBrowserControl::navigate(const QString &address)
{
    navigations.append(address);
    if (synchronous)
        load(address);
}

bool FakeBrowserControl::historyGo(const QString &address)
{
    // A refused jump is not recorded. True means only that the entry was found: a synchronous load
    // that gets cancelled still returns true here.
    if (!document || !history.contains(address))
        return false;
    historyJumps.append(address);
    if (synchronous)
        load(address);
    return true;
}

bool FakeBrowserControl::beforeNavigate(const QString &url, bool topLevel)
{
    // Starts as allowed, so without a listener the navigation goes on.
    bool cancel = false;
    if (m_events)
        m_events->Web1BeforeNavigate2(this, topLevel, url, cancel);
    return !cancel;
}

void FakeBrowserControl::complete(const QString &url, bool topLevel, bool sameDocument)
{
    // The state changes before the events, so a handler that asks for the document or currentUrl
    // sees the new page. A frame's completion changes neither. An address visited again keeps its
    // place: a, b, a leaves a, b.
    if (topLevel) {
        document = true;
        currentUrl = url;
        if (!history.contains(url))
            history.append(url);
    }
    if (m_events)
        m_events->Web1NavigateComplete2(this, topLevel, url);
    if (topLevel)
        Q_EMIT committed(sameDocument);
}

bool FakeBrowserControl::load(const QString &url)
{
    if (!beforeNavigate(url))
        return false;
    complete(url);
    return true;
}

bool FakeBrowserControl::moveWithin(const QString &url)
{
    if (!beforeNavigate(url))
        return false;
    complete(url, true, true);
    return true;
}

void FakeBrowserControl::abandon(const QString &url)
{
    if (m_events)
        m_events->Web1NavigateAbandoned(this, url);
}

void FakeBrowserControl::linkCommand(IBrowserEvents::LinkCommand command, const QString &url)
{
    if (m_events)
        m_events->Web1LinkCommand(this, command, url);
}

void FakeBrowserControl::title(const QString &text)
{
    if (m_events)
        m_events->Web1TitleChange(this, text);
}

void FakeBrowserControl::status(const QString &text)
{
    if (m_events)
        m_events->Web1StatusTextChange(this, text);
}

void FakeBrowserControl::progress(int p, int max)
{
    if (m_events)
        m_events->Web1ProgressChange(this, p, max);
}

void FakeBrowserControl::closeRequest()
{
    if (m_events)
        m_events->Web1WebClose(this);
}

void FakeBrowserControl::moveRequest(qint16 left, qint16 top)
{
    if (m_events)
        m_events->Web1WebMove(this, left, top);
}

void FakeBrowserControl::resizeNotice(quint16 width, quint16 height)
{
    if (m_events)
        m_events->Web1WebResize(this, width, height);
}

bool FakeBrowserControl::newWindow(TBrowserControl **hostOut, bool background)
{
    TBrowserControl *host = nullptr;
    // Starts as refused, unlike beforeNavigate: without a listener no window opens. An allowed
    // request that names no host also returns false.
    bool cancel = true;
    if (m_events)
        m_events->Web1NewWindow2(this, background, host, cancel);
    if (hostOut)
        *hostOut = host;
    return !cancel && host;
}

void FakeBrowserControl::userInput()
{
    if (m_events)
        m_events->Web1UserInput(this);
}

void FakeBrowserControl::resizeEvent(QResizeEvent *event)
{
    TBrowserControl::resizeEvent(event);
    resizeNotice(quint16(event->size().width()), quint16(event->size().height()));
}

void FakeBrowserControl::findText(const QString &text, bool backward, std::function<void(int, int)> callback)
{
    // A new text starts at match 1, even backward. After that the position wraps: with 3 matches,
    // forward from 3 gives (3 - 1 + 1) % 3 + 1 = 1, and backward from 1 gives (1 - 1 + 2) % 3 + 1
    // = 3. Adding count - 1 instead of subtracting 1 keeps the remainder from going negative.
    const int count = text.isEmpty() ? 0 : int(pageText.count(text, Qt::CaseInsensitive));
    if (count == 0)
        findActive = 0;
    else if (text != findTextSearched || findActive == 0)
        findActive = 1;
    else
        findActive = (findActive - 1 + (backward ? count - 1 : 1)) % count + 1;
    findTextSearched = text;
    if (callback)
        callback(findActive, count);
}

void FakeBrowserControl::selectionLinks(SelectionLinksCallback callback)
{
    m_selectionCallbacks.append(std::move(callback));
    if (!deferSelection)
        answerSelection();
}

void FakeBrowserControl::answerSelection()
{
    // The queue is emptied before the calls, so a callback that asks again joins a fresh list and
    // not the one being walked.
    const auto callbacks = std::exchange(m_selectionCallbacks, {});
    for (const auto &callback : callbacks)
        callback(selectionError.isEmpty() ? selection : QStringList(), selectionError);
}

void FakeBrowserControl::plainText(qsizetype maxChars,
                                   std::function<void(const QString &text)> callback)
{
    ++plainTextCalls;
    plainTextMax = maxChars;
    // Each request keeps its own limit, as plainTextMax remembers only the last one.
    m_textCallbacks.append({ maxChars, std::move(callback) });
    if (!deferText)
        answerText();
}

void FakeBrowserControl::answerText()
{
    const auto callbacks = std::exchange(m_textCallbacks, {});
    for (const auto &[maxChars, callback] : callbacks)
        callback(PageTextHead(pageText, maxChars).toString());
}

QByteArray FakeBrowserControl::saveHistory() const
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out << QByteArray("fake history") << history << currentUrl;
    return blob;
}

bool FakeBrowserControl::restoreHistory(const QByteArray &blob)
{
    QDataStream in(blob);
    QByteArray mark;
    QStringList entries;
    QString current;
    in >> mark >> entries >> current;
    // Everything is read into locals first, so a refused blob leaves the control's history as it
    // was.
    if (in.status() != QDataStream::Ok || mark != "fake history")
        return false;
    history = entries;
    // The current entry loads as a jump through the history.
    if (!current.isEmpty()) {
        document = true;
        historyJumps.append(current);
        if (synchronous)
            load(current);
    }
    return true;
}

void FakeBrowserControl::setActivity(const TPageActivity &activity)
{
    // Stored before the signal, so a slot that calls activity() gets the new value.
    busy = activity;
    Q_EMIT activityChanged();
}
