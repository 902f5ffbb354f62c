// Commands on the visible page that users bring from other browsers: stop,
// print, save, developer tools, and the full screen a page's element (a
// video) asks for.

#include "shell/mainwin.h"

#include "shell/addressinput.h"
#include "shell/findbar.h"
#include "web/browsercontrol.h"
#include "web/webframe.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QStatusBar>

#include <memory>

using namespace Qt::StringLiterals;

QString TMainWin::SearchTemplate = QString::fromUtf16(DefaultSearchTemplate);

namespace {

const QString SingleFileFilter = u"Web archive, single file (*.mhtml)"_s;
const QString WithFilesFilter = u"Web page, complete (*.html)"_s;

} // namespace

// While a page's element fills the screen, Esc gives the screen back, even
// when the page would take the key: the user must always find the way out.
class TFullScreenEscape : public QObject
{
public:
    explicit TFullScreenEscape(TMainWin *window)
        : QObject(window)
        , m_window(window)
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
            m_window->PageFullScreen(nullptr, false);
        return true;
    }

private:
    TMainWin *m_window;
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
    explicit TWindowInput(TMainWin *window)
        : QObject(window)
        , m_window(window)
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
                m_window->aStopExecute();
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
};

namespace {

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

void TMainWin::createPageCommands()
{
    auto make = [this](QAction *&action, const QString &name, const QString &caption,
                       const QList<QKeySequence> &shortcuts) {
        action = new QAction(caption, this);
        action->setObjectName(name);
        action->setShortcuts(shortcuts);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    };
    // Esc has no shortcut: it stops a page only when nothing else took it.
    make(aStop, u"aStop"_s, u"Stop"_s, {});
    make(aPrint, u"aPrint"_s, u"Print..."_s, {QKeySequence(Qt::CTRL | Qt::Key_P)});
    make(aSavePage, u"aSavePage"_s, u"Save page as..."_s, {QKeySequence(Qt::CTRL | Qt::Key_S)});
    make(aDevTools, u"aDevTools"_s, u"Developer tools"_s,
         {QKeySequence(Qt::Key_F12), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)});
    // Alt+Left and Alt+Right go to a focused page first, like the zoom keys.
    make(aBack, u"aBack"_s, u"Back"_s, {QKeySequence(Qt::ALT | Qt::Key_Left)});
    make(aForward, u"aForward"_s, u"Forward"_s, {QKeySequence(Qt::ALT | Qt::Key_Right)});
    connect(aStop, &QAction::triggered, this, &TMainWin::aStopExecute);
    connect(aPrint, &QAction::triggered, this, &TMainWin::aPrintExecute);
    connect(aSavePage, &QAction::triggered, this, &TMainWin::aSavePageExecute);
    connect(aDevTools, &QAction::triggered, this, &TMainWin::aDevToolsExecute);
    connect(aBack, &QAction::triggered, this, [this] { Step(-1); });
    connect(aForward, &QAction::triggered, this, [this] { Step(1); });
    new TWindowInput(this);
    // The keys other browsers use for the address bar and for reloading.
    aFocusUrl->setShortcuts({QKeySequence(Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_L),
                             QKeySequence(Qt::ALT | Qt::Key_D)});
    aRefresh->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
}

void TMainWin::aStopExecute()
{
    TWebFrame *frame = ActiveWebFrame();
    if (frame && frame->Web1()->isLoading())
        frame->Web1()->stop();
}

void TMainWin::aPrintExecute()
{
    TWebFrame *frame = ActiveWebFrame();
    if (!frame || !frame->Web1()->hasDocument())
        return;
    // The control keeps the printer until the page is printed, even when
    // this window goes first.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), this);
    dialog.setObjectName(u"PrintDialog"_s);
    if (ExecDialog(&dialog) != QDialog::Accepted)
        return;
    QPointer<TMainWin> self(this);
    frame->Web1()->print(printer.get(), [self, printer](bool ok) {
        if (!ok && self)
            ShowError(self, u"The page could not be printed."_s);
    });
}

void TMainWin::aSavePageExecute()
{
    TWebFrame *frame = ActiveWebFrame();
    if (!frame || !frame->Web1()->hasDocument())
        return;
    if (!m_saveDialog) {
        m_saveDialog = new QFileDialog(this, u"Save page as"_s);
        m_saveDialog->setObjectName(u"SavePageDialog"_s);
        m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
        m_saveDialog->setNameFilters({SingleFileFilter, WithFilesFilter});
    }
    const bool withFiles = m_saveDialog->selectedNameFilter() == WithFilesFilter;
    m_saveDialog->selectFile(fileNameFor(frame->Title()) + (withFiles ? u".html"_s : u".mhtml"_s));
    if (ExecDialog(m_saveDialog) != QDialog::Accepted || m_saveDialog->selectedFiles().isEmpty())
        return;
    const bool asFiles = m_saveDialog->selectedNameFilter() == WithFilesFilter;
    QString path = m_saveDialog->selectedFiles().constFirst();
    const QString suffix = asFiles ? u".html"_s : u".mhtml"_s;
    if (!path.endsWith(suffix, Qt::CaseInsensitive) && !(asFiles && path.endsWith(u".htm"_s, Qt::CaseInsensitive)))
        path += suffix;
    // The frame may have gone while the dialog was open.
    if (frame != ActiveWebFrame())
        return;
    frame->Web1()->savePage(path, asFiles ? TBrowserControl::SaveFormat::WithFiles
                                          : TBrowserControl::SaveFormat::SingleFile);
}

void TMainWin::aDevToolsExecute()
{
    if (TWebFrame *frame = ActiveWebFrame())
        frame->Web1()->showDevTools();
}

void TMainWin::PageFullScreen(TWebFrame *frame, bool on)
{
    if (on) {
        // Only the page on screen may take the screen.
        if (frame != ActiveWebFrame()) {
            frame->Web1()->exitFullScreen();
            return;
        }
        if (m_fullScreen.active) {
            m_fullScreen.frame = frame;
            return;
        }
        m_fullScreen.active = true;
        m_fullScreen.frame = frame;
        m_fullScreen.windowState = windowState();
        m_fullScreen.tree = !panLeft->isHidden();
        m_fullScreen.address = !panAddress->isHidden();
        m_fullScreen.status = !StatusBar1->isHidden();
        m_fullScreen.findBar = !FindBar->isHidden();
        panLeft->hide();
        panAddress->hide();
        StatusBar1->hide();
        FindBar->hide();
        m_fullScreen.escape = new TFullScreenEscape(this);
        setWindowState(windowState() | Qt::WindowFullScreen);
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
    panLeft->setVisible(m_fullScreen.tree);
    panAddress->setVisible(m_fullScreen.address);
    StatusBar1->setVisible(m_fullScreen.status);
    FindBar->setVisible(m_fullScreen.findBar);
    setWindowState(m_fullScreen.windowState);
    if (!frame && fullFrame)
        fullFrame->Web1()->exitFullScreen();
}
