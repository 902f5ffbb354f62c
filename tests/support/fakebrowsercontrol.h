#pragma once

#include "web/browsercontrol.h"

#include <QStringList>

// A browser control without an engine: records what the program asks of it and
// lets a test raise the control's events by hand, synchronously.
class FakeBrowserControl : public TBrowserControl
{
    Q_OBJECT
public:
    explicit FakeBrowserControl(QWidget *parent = nullptr);
    ~FakeBrowserControl() override;

    void navigate(const QString &address) override;
    void refresh() override { ++refreshCount; }
    bool historyGo(const QString &address) override;
    void setSilent(bool silent) override { m_silent = silent; }
    bool silent() const override { return m_silent; }
    bool hasDocument() const override { return document; }
    void takeFocus() override { setFocus(); }
    void hostNewWindow(TNewWindowRequest &) override { ++hostedWindows; }
    // Counts the text's occurrences in pageText (case-insensitive) and steps
    // through them as the engine does.
    void findText(const QString &text, bool backward, std::function<void(int, int)> callback) override;
    void setZoomFactor(double factor) override { zoom = factor; }
    double zoomFactor() const override { return zoom; }
    void selectionLinks(SelectionLinksCallback callback) override;
    // Answers with the head of pageText (PageTextHead, maxChars), at once
    // unless deferText is set.
    void plainText(qsizetype maxChars, std::function<void(const QString &text)> callback) override;
    // The page finished loading (ok false: an error page).
    void finishLoad(bool ok) { Q_EMIT loadFinished(ok); }
    void stop() override
    {
        ++stopCount;
        loading = false;
    }
    bool isLoading() const override { return loading; }
    void print(QPrinter *printer, std::function<void(bool)> done) override
    {
        printers.append(printer);
        if (done)
            done(true);
    }
    void savePage(const QString &path, SaveFormat format) override { saved.append({path, format}); }
    void showDevTools() override { ++devToolsShown; }
    void exitFullScreen() override
    {
        ++fullScreenExits;
        Q_EMIT fullScreenRequested(false);
    }
    void setLifecycle(Lifecycle state) override { state_ = state; }
    Lifecycle lifecycle() const override { return state_; }
    TPageActivity activity() const override { return busy; }
    // The blob is the history's addresses and the current address; a blob
    // that is not one gives an empty history.
    QByteArray saveHistory() const override;
    bool restoreHistory(const QByteArray &blob) override;
    // Sets what activity() answers and signals the change.
    void setActivity(const TPageActivity &activity);

    // Raise events as the engine would. beforeNavigate returns whether the
    // navigation may go on.
    bool beforeNavigate(const QString &url, bool topLevel = true);
    void complete(const QString &url, bool topLevel = true, bool sameDocument = false);
    // before-navigate and, unless cancelled, its completion.
    bool load(const QString &url);
    // The page moves within its document (pushState, a fragment): a load
    // whose commit keeps the document.
    bool moveWithin(const QString &url);
    // A navigation that was let go on ends without a page (a download).
    void abandon(const QString &url);
    // The user chose a link command of the page's context menu.
    void linkCommand(IBrowserEvents::LinkCommand command, const QString &url);
    void title(const QString &text);
    void status(const QString &text);
    void progress(int p, int max);
    void closeRequest();
    void moveRequest(qint16 left, qint16 top);
    void resizeNotice(quint16 width, quint16 height);
    // Returns whether the request was allowed and hosted elsewhere.
    // background: a middle click on a link.
    bool newWindow(TBrowserControl **hostOut = nullptr, bool background = false);
    // The user clicked or pressed a key over the page.
    void userInput();

    // What the program asked for.
    QStringList navigations;   // navigate() calls
    QStringList historyJumps;  // historyGo() calls that found an entry
    QStringList history;       // addresses historyGo() can jump to
    QString currentUrl;
    // What selectionLinks answers: the links, or the error when it is set.
    // With deferSelection the answer waits for answerSelection().
    QStringList selection;
    QString pageText;
    int plainTextCalls = 0;
    // The maxChars of the last plainText() call.
    qsizetype plainTextMax = -1;
    // With deferText the answers of plainText wait for answerText(), which
    // gives them the head of the pageText of then.
    bool deferText = false;
    void answerText();
    QString findTextSearched; // the last text findText() was called with
    int findActive = 0;
    double zoom = 1.0;
    QString selectionError;
    bool deferSelection = false;
    void answerSelection();
    Lifecycle state_ = Lifecycle::Active;
    TPageActivity busy;
    int refreshCount = 0;
    int stopCount = 0;
    bool loading = false;
    QList<QPrinter *> printers;
    QList<QPair<QString, SaveFormat>> saved;
    int devToolsShown = 0;
    int fullScreenExits = 0;
    int hostedWindows = 0;
    bool document = false;
    // When set, navigate() and historyGo() raise before-navigate at once,
    // as an engine that reports synchronously would.
    bool synchronous = defaultSynchronous;
    // The synchronous setting of controls made from now on.
    static inline bool defaultSynchronous = false;

    static QList<FakeBrowserControl *> &all();
    static BrowserControlFactory factory();

protected:
    // Like the engine control, report the widget's own resizes.
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_silent = false;
    QList<SelectionLinksCallback> m_selectionCallbacks;
    QList<QPair<qsizetype, std::function<void(const QString &)>>> m_textCallbacks;
};
