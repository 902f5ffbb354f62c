// Commands on the visible page: find, zoom, stop, print, save, developer
// tools and a page's full screen, and the keys that reach them when a page
// or another control leaves them unused.

#include "shell/pagecommands.h"

#include "shell/downloadswindow.h"
#include "shell/findbar.h"
#include "shell/instancekeeper.h"
#include "shell/mainwin.h"
#include "shell/pagetools.h"
#include "web/browsercontrol.h"
#include "web/webframe.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QStatusBar>
#include <QVBoxLayout>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString SingleFileFilter = u"Web archive, single file (*.mhtml)"_s;
const QString WithFilesFilter = u"Web page, complete (*.html)"_s;

// A file name from a page's title: the characters file systems refuse go.
QString fileNameFor(const QString &title)
{
    static const QRegularExpression refused(u"[\\\\/:*?\"<>|\\x00-\\x1f]"_s);
    QString name = title;
    name.replace(refused, u" "_s);
    name = name.simplified();
    return name.isEmpty() ? u"page"_s : name;
}

} // namespace

// While a page's element fills the screen, Esc gives the screen back, even
// when the page would take the key: the user must always find the way out.
class TFullScreenEscape : public QObject
{
public:
    TFullScreenEscape(TMainWin *window, TPageCommands *commands)
        : QObject(commands)
        , m_window(window)
        , m_commands(commands)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            || !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != m_window
            || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
            return false;
        if (event->type() == QEvent::KeyPress)
            m_commands->PageFullScreen(nullptr, false);
        return true;
    }

private:
    TMainWin *m_window;
    TPageCommands *m_commands;
};

// Input for the window that its controls would not hand on:
// - the mouse's back and forward buttons anywhere in the window step through
//   the tree (over a page the engine control reports them instead, as
//   stepRequested; here come the tree, the bars and the rest);
// - Esc typed into the visible page while it loads stops it. The engine
//   never hands Esc back to the window as unused, so the window cannot wait
//   for the page's answer; the page still gets the key.
class TWindowInput : public QObject
{
public:
    TWindowInput(TMainWin *window, TPageCommands *commands)
        : QObject(commands)
        , m_window(window)
        , m_commands(commands)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
             && type != QEvent::MouseButtonDblClick && type != QEvent::KeyPress)
            || !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != m_window)
            return false;
        if (type == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            TWebFrame *frame = m_window->ActiveWebFrame();
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && frame
                && frame->Web1()->isLoading() && frame->Web1()->isAncestorOf(static_cast<QWidget *>(watched)))
                m_commands->aStopExecute();
            return false;
        }
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button != Qt::BackButton && button != Qt::ForwardButton)
            return false;
        if (type == QEvent::MouseButtonPress)
            m_window->Step(button == Qt::BackButton ? -1 : 1);
        return true;
    }

private:
    TMainWin *m_window;
    TPageCommands *m_commands;
};

// Ctrl+plus, Ctrl+minus, Ctrl+0, Alt+Left, Alt+Right and Esc go to a focused
// page first, as every key but letters and F-keys does. The page's view hands
// a key it left unused to its parent, from where it travels up to the window:
// there it zooms, steps back or forward, or stops the page. A key that another
// control of the window left unused (Esc in the tree) arrives the same way.
class TUnusedPageKeys : public QObject
{
public:
    TUnusedPageKeys(TMainWin *window, TPageCommands *commands)
        : QObject(commands)
        , m_window(window)
        , m_commands(commands)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
            m_commands->aStopExecute();
            return true;
        }
        if (modifiers == Qt::AltModifier && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            m_window->Step(key->key() == Qt::Key_Left ? -1 : 1);
            return true;
        }
        if (modifiers != Qt::ControlModifier)
            return false;
        switch (key->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            m_commands->ZoomPage(1);
            return true;
        case Qt::Key_Minus:
            m_commands->ZoomPage(-1);
            return true;
        case Qt::Key_0:
            m_commands->ZoomPage(0);
            return true;
        case Qt::Key_Comma:
            m_window->SettingsAction()->trigger();
            return true;
        default:
            return false;
        }
    }

private:
    TMainWin *m_window;
    TPageCommands *m_commands;
};

// A click on the status bar's download text opens the downloads window. Its
// double click is the text's too: it does not reach the bar, where it would
// allow a pop-up.
class TDownloadTextClick : public QObject
{
public:
    explicit TDownloadTextClick(TPageCommands *commands) : QObject(commands), m_commands(commands) { }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        Q_UNUSED(watched);
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
            && type != QEvent::MouseButtonDblClick)
            return false;
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        if (type == QEvent::MouseButtonRelease)
            m_commands->aDownloadsExecute();
        return true;
    }

private:
    TPageCommands *m_commands;
};

TPageCommands::TPageCommands(TMainWin *window, const TParts &parts)
    : QObject(window)
    , m_window(window)
{
    setObjectName(u"PageCommands"_s);
    for (QWidget *widget : parts.chrome)
        m_chrome.append(widget);
    createActions();
    createPageTools(parts);
    new TWindowInput(window, this);
    new TUnusedPageKeys(window, this);
}

void TPageCommands::createActions()
{
    auto make = [this](QAction *&action, const QString &name, const QString &caption,
                       const QList<QKeySequence> &shortcuts) {
        action = new QAction(caption, this);
        action->setObjectName(name);
        action->setShortcuts(shortcuts);
        action->setShortcutContext(Qt::WindowShortcut);
        m_window->addAction(action);
    };
    make(aFind, u"aFind"_s, u"Find in page"_s, {QKeySequence(Qt::CTRL | Qt::Key_F)});
    // The zoom keys go to a focused page first (TUnusedPageKeys).
    make(aZoomIn, u"aZoomIn"_s, u"Zoom in"_s,
         {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    make(aZoomOut, u"aZoomOut"_s, u"Zoom out"_s, {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    make(aZoomReset, u"aZoomReset"_s, u"Actual size"_s, {QKeySequence(Qt::CTRL | Qt::Key_0)});
    // Esc has no shortcut: it stops a page only when nothing else took it.
    make(aStop, u"aStop"_s, u"Stop"_s, {});
    make(aPrint, u"aPrint"_s, u"Print..."_s, {QKeySequence(Qt::CTRL | Qt::Key_P)});
    make(aSavePage, u"aSavePage"_s, u"Save page as..."_s, {QKeySequence(Qt::CTRL | Qt::Key_S)});
    make(aDevTools, u"aDevTools"_s, u"Developer tools"_s,
         {QKeySequence(Qt::Key_F12), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)});
    make(aDownloads, u"aDownloads"_s, u"Downloads"_s, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Y)});

    connect(aFind, &QAction::triggered, this, &TPageCommands::aFindExecute);
    connect(aZoomIn, &QAction::triggered, this, [this] { ZoomPage(1); });
    connect(aZoomOut, &QAction::triggered, this, [this] { ZoomPage(-1); });
    connect(aZoomReset, &QAction::triggered, this, [this] { ZoomPage(0); });
    connect(aStop, &QAction::triggered, this, &TPageCommands::aStopExecute);
    connect(aPrint, &QAction::triggered, this, &TPageCommands::aPrintExecute);
    connect(aSavePage, &QAction::triggered, this, &TPageCommands::aSavePageExecute);
    connect(aDevTools, &QAction::triggered, this, &TPageCommands::aDevToolsExecute);
    connect(aDownloads, &QAction::triggered, this, &TPageCommands::aDownloadsExecute);
}

void TPageCommands::createPageTools(const TParts &parts)
{
    FindBar = new TFindBar(parts.pageColumn->parentWidget());
    FindBar->hide();
    parts.pageColumn->addWidget(FindBar);
    connect(FindBar, &TFindBar::searchRequested, this, &TPageCommands::FindInPage);
    connect(FindBar, &TFindBar::closeRequested, this, &TPageCommands::CloseFind);

    StatusZoom = new QLabel(parts.statusBar);
    StatusZoom->setObjectName(u"StatusZoom"_s);
    StatusZoom->hide();
    StatusDownload = new QLabel(parts.statusBar);
    StatusDownload->setObjectName(u"StatusDownload"_s);
    StatusDownload->setTextFormat(Qt::PlainText);
    StatusDownload->setCursor(Qt::PointingHandCursor);
    StatusDownload->setToolTip(u"Downloads (Ctrl+Shift+Y)"_s);
    StatusDownload->installEventFilter(new TDownloadTextClick(this));
    StatusDownload->hide();
    parts.statusBar->addPermanentWidget(StatusDownload);
    parts.statusBar->addPermanentWidget(StatusZoom);

    // The stack shows the visible instance; the current node may change
    // after the stack does, so the tools follow once the switch is over.
    connect(m_window->Keeper()->Stack(), &QStackedLayout::currentChanged, this,
            [this] { QMetaObject::invokeMethod(this, &TPageCommands::followVisible, Qt::QueuedConnection); });
}

TWebFrame *TPageCommands::visible() const { return m_window->ActiveWebFrame(); }

void TPageCommands::ConnectPage(TWebFrame *frame)
{
    TBrowserControl *control = frame->Web1();
    connect(control, &TBrowserControl::zoomRequested, this, [this, frame](int steps) {
        // Only the page on screen gets the wheel; its instance is the visible one.
        if (frame == visible())
            ZoomPage(steps);
    });
    connect(control, &TBrowserControl::downloadChanged, this, &TPageCommands::showDownload);
    // The find bar, while shown, finds its text again in a page on screen
    // that has finished loading: a page picked from the filtered tree shows
    // the words it was found by, a page followed by a link the text too.
    connect(control, &TBrowserControl::loadFinished, this, [this, frame] {
        if (frame == visible() && !FindBar->isHidden() && !FindBar->text().isEmpty()) {
            // The engine may find nothing in a document that has only just
            // loaded: a few more tries, a moment apart, before "No matches".
            m_findRetries = 6;
            FindInPage(FindBar->text(), false);
        }
    });
    connect(control, &TBrowserControl::fullScreenRequested, this,
            [this, frame](bool on) { PageFullScreen(frame, on); });
}

void TPageCommands::followVisible()
{
    showZoom();
    // A page that went behind another gives the screen back.
    if (m_fullScreen.active && m_fullScreen.frame != visible())
        PageFullScreen(nullptr, false);
    TWebFrame *frame = visible();
    if (FindBar->isHidden() || frame == m_findFrame)
        return;
    if (m_findFrame)
        m_findFrame->Web1()->findText(QString(), false, {});
    FindInPage(FindBar->text(), false);
}

// Find: the find bar asks, the visible instance's control searches, and the
// latest search's result comes back to the bar's counter.

void TPageCommands::aFindExecute()
{
    const bool wasVisible = !FindBar->isHidden();
    FindBar->activate();
    // A bar opened again searches its text anew, in the page now on screen.
    if (!wasVisible && !FindBar->text().isEmpty())
        FindInPage(FindBar->text(), false);
}

void TPageCommands::FindInPage(const QString &text, bool backward)
{
    TWebFrame *frame = visible();
    m_findFrame = frame;
    const int serial = ++m_findSerial;
    if (!frame || text.isEmpty()) {
        if (frame)
            frame->Web1()->findText(QString(), false, {});
        FindBar->setNoResult();
        return;
    }
    // Typing starts a search per key; only the latest one's answer counts.
    QPointer<TPageCommands> self(this);
    frame->Web1()->findText(text, backward, [self, serial, text](int activeMatch, int matchCount) {
        if (!self || serial != self->m_findSerial)
            return;
        if (matchCount == 0 && self->m_findRetries > 0) {
            --self->m_findRetries;
            QTimer::singleShot(FindRetryMs, self, [self, serial, text] {
                if (serial != self->m_findSerial || !self->visible())
                    return;
                // A new search, not the next match of the one that found nothing.
                self->visible()->Web1()->findText(QString(), false, {});
                self->FindInPage(text, false);
            });
            return;
        }
        self->m_findRetries = 0;
        self->FindBar->setResult(activeMatch, matchCount);
    });
}

void TPageCommands::ShowFound(const QString &text)
{
    FindBar->show();
    {
        const QSignalBlocker quiet(FindBar->FindText);
        FindBar->FindText->setText(text);
    }
    FindInPage(text, false);
}

void TPageCommands::CloseFind()
{
    ++m_findSerial;
    if (m_findFrame)
        m_findFrame->Web1()->findText(QString(), false, {});
    m_findFrame = nullptr;
    FindBar->setNoResult();
    if (TWebFrame *frame = visible())
        frame->Web1()->takeFocus();
    FindBar->hide();
}

// Zoom: the factor belongs to the instance's control, which keeps it while
// the instance is parked; the status bar shows it while it is not 100 %.

void TPageCommands::ZoomPage(int steps)
{
    TWebFrame *frame = visible();
    if (!frame)
        return;
    TBrowserControl *control = frame->Web1();
    control->setZoomFactor(NextZoomFactor(control->zoomFactor(), steps));
    showZoom();
}

void TPageCommands::showZoom()
{
    TWebFrame *frame = visible();
    const QString text = frame ? ZoomText(frame->Web1()->zoomFactor()) : QString();
    StatusZoom->setText(text);
    StatusZoom->setVisible(!text.isEmpty());
}

// Downloads of the window's pages: the status bar follows the latest one.
void TPageCommands::showDownload(const TDownloadReport &report)
{
    StatusDownload->setText(DownloadText(report));
    StatusDownload->show();
}

void TPageCommands::aDownloadsExecute()
{
    TDownloadsWindow::Open();
}

void TPageCommands::aStopExecute()
{
    TWebFrame *frame = visible();
    if (frame && frame->Web1()->isLoading())
        frame->Web1()->stop();
}

void TPageCommands::aPrintExecute()
{
    TWebFrame *frame = visible();
    if (!frame || !frame->Web1()->hasDocument())
        return;
    // The control keeps the printer until the page is printed, even when
    // the window goes first; until then the dialog's answer holds it.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    auto *dialog = new QPrintDialog(printer.get(), m_window);
    dialog->setObjectName(u"PrintDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The answer is the dialog's own until it is deleted, after every use of
    // the printer it makes; the page printed is the one shown when asked, if
    // it is still there.
    const QPointer<TPageCommands> self(this);
    const QPointer<TWebFrame> target(frame);
    connect(dialog, &QDialog::finished, dialog, [self, target, printer](int result) {
        if (!self || result != QDialog::Accepted || !target || target->IsReleased()
            || !target->Web1()->hasDocument())
            return;
        QPointer<TMainWin> window(self->m_window);
        target->Web1()->print(printer.get(), [window, printer](bool ok) {
            if (!ok && window)
                TMainWin::ShowError(window, u"The page could not be printed."_s);
        });
    });
    TMainWin::OpenDialog(dialog);
}

void TPageCommands::aSavePageExecute()
{
    TWebFrame *frame = visible();
    if (!frame || !frame->Web1()->hasDocument())
        return;
    if (!m_saveDialog) {
        m_saveDialog = new QFileDialog(m_window, u"Save page as"_s);
        m_saveDialog->setObjectName(u"SavePageDialog"_s);
        m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
        m_saveDialog->setNameFilters({SingleFileFilter, WithFilesFilter});
        connect(m_saveDialog, &QDialog::finished, this, &TPageCommands::savePageAnswered);
    }
    // One question at a time: it is about the page it was opened for.
    if (m_saveDialog->isVisible())
        return;
    const bool withFiles = m_saveDialog->selectedNameFilter() == WithFilesFilter;
    m_saveDialog->selectFile(fileNameFor(frame->Title()) + (withFiles ? u".html"_s : u".mhtml"_s));
    m_saveFrame = frame;
    TMainWin::OpenDialog(m_saveDialog);
}

void TPageCommands::savePageAnswered(int result)
{
    const QPointer<TWebFrame> frame = std::exchange(m_saveFrame, nullptr);
    if (result != QDialog::Accepted || m_saveDialog->selectedFiles().isEmpty())
        return;
    const bool asFiles = m_saveDialog->selectedNameFilter() == WithFilesFilter;
    QString path = m_saveDialog->selectedFiles().constFirst();
    const QString suffix = asFiles ? u".html"_s : u".mhtml"_s;
    if (!path.endsWith(suffix, Qt::CaseInsensitive) && !(asFiles && path.endsWith(u".htm"_s, Qt::CaseInsensitive)))
        path += suffix;
    // The page may have gone, or left the screen, while the dialog was open.
    if (!frame || frame != visible())
        return;
    frame->Web1()->savePage(path, asFiles ? TBrowserControl::SaveFormat::WithFiles
                                          : TBrowserControl::SaveFormat::SingleFile);
}

void TPageCommands::aDevToolsExecute()
{
    if (TWebFrame *frame = visible())
        frame->Web1()->showDevTools();
}

void TPageCommands::PageFullScreen(TWebFrame *frame, bool on)
{
    if (on) {
        // Only the page on screen may take the screen.
        if (frame != visible()) {
            frame->Web1()->exitFullScreen();
            return;
        }
        if (m_fullScreen.active) {
            m_fullScreen.frame = frame;
            return;
        }
        m_fullScreen.active = true;
        m_fullScreen.frame = frame;
        m_fullScreen.windowState = m_window->windowState();
        m_fullScreen.chromeShown.clear();
        for (const QPointer<QWidget> &widget : std::as_const(m_chrome)) {
            m_fullScreen.chromeShown.append(widget && !widget->isHidden());
            if (widget)
                widget->hide();
        }
        m_fullScreen.findBar = !FindBar->isHidden();
        FindBar->hide();
        m_fullScreen.escape = new TFullScreenEscape(m_window, this);
        m_window->setWindowState(m_window->windowState() | Qt::WindowFullScreen);
        return;
    }
    if (!m_fullScreen.active || (frame && frame != m_fullScreen.frame))
        return;
    // Esc (frame none) or the page itself: the page leaves its full screen
    // (a second report of the end then finds the window restored already).
    const QPointer<TWebFrame> fullFrame = m_fullScreen.frame;
    m_fullScreen.active = false;
    m_fullScreen.frame = nullptr;
    // The filter may be the caller: it goes once the key is handled.
    if (m_fullScreen.escape) {
        qApp->removeEventFilter(m_fullScreen.escape);
        m_fullScreen.escape->deleteLater();
    }
    for (qsizetype i = 0; i < m_chrome.size() && i < m_fullScreen.chromeShown.size(); ++i) {
        if (m_chrome.at(i))
            m_chrome.at(i)->setVisible(m_fullScreen.chromeShown.at(i));
    }
    FindBar->setVisible(m_fullScreen.findBar);
    m_window->setWindowState(m_fullScreen.windowState);
    if (!frame && fullFrame)
        fullFrame->Web1()->exitFullScreen();
}
