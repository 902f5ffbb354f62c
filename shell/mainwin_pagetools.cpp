// The window's tools for the visible page: the find bar below the page area,
// and the zoom and download texts at the right of the status bar. Their logic
// is in mainwin_find.cpp, mainwin_zoom.cpp and mainwin_download.cpp.

#include "shell/mainwin.h"

#include "shell/instancekeeper.h"

#include "shell/findbar.h"
#include "web/browsercontrol.h"
#include "web/webframe.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QStatusBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Ctrl+plus, Ctrl+minus, Ctrl+0, Alt+Left, Alt+Right and Esc go to a focused
// page first, as every key but letters and F-keys does. The page's view hands
// a key it left unused to its parent, from where it travels up to the window:
// there it zooms, steps back or forward, or stops the page. A key that another
// control of the window left unused (Esc in the tree) arrives the same way.
class TUnusedPageKeys : public QObject
{
public:
    explicit TUnusedPageKeys(TMainWin *window)
        : QObject(window)
        , m_window(window)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers =
                key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
            m_window->aStopExecute();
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
            m_window->ZoomPage(1);
            return true;
        case Qt::Key_Minus:
            m_window->ZoomPage(-1);
            return true;
        case Qt::Key_0:
            m_window->ZoomPage(0);
            return true;
        default:
            return false;
        }
    }

private:
    TMainWin *m_window;
};

void TMainWin::createPageTools()
{
    FindBar = new TFindBar(TntPanel2);
    FindBar->hide();
    static_cast<QVBoxLayout *>(TntPanel2->layout())->addWidget(FindBar);
    connect(FindBar, &TFindBar::searchRequested, this, &TMainWin::FindInPage);
    connect(FindBar, &TFindBar::closeRequested, this, &TMainWin::CloseFind);

    StatusZoom = new QLabel(StatusBar1);
    StatusZoom->setObjectName(u"StatusZoom"_s);
    StatusZoom->hide();
    StatusDownload = new QLabel(StatusBar1);
    StatusDownload->setObjectName(u"StatusDownload"_s);
    StatusDownload->hide();
    StatusBar1->addPermanentWidget(StatusDownload);
    StatusBar1->addPermanentWidget(StatusZoom);

    installEventFilter(new TUnusedPageKeys(this));

    // The stack shows the visible instance; the current node may change
    // after the stack does, so the tools follow once the switch is over.
    connect(m_keeper->Stack(), &QStackedLayout::currentChanged, this, [this] {
        QMetaObject::invokeMethod(this, &TMainWin::pageToolsFollowVisible, Qt::QueuedConnection);
    });
}

void TMainWin::connectPageTools(TWebFrame *frame)
{
    TBrowserControl *control = frame->Web1();
    connect(control, &TBrowserControl::zoomRequested, this, [this, frame](int steps) {
        // Only the page on screen gets the wheel; its instance is the visible one.
        if (frame == ActiveWebFrame())
            ZoomPage(steps);
    });
    connect(control, &TBrowserControl::downloadChanged, this, &TMainWin::showDownload);
    // The page menu's Back and Forward and the mouse's buttons over the
    // page: only the page on screen has them.
    control->CanStep = [this, frame](int direction) {
        return frame == ActiveWebFrame() && CanStep(direction);
    };
    connect(control, &TBrowserControl::stepRequested, this, [this, frame](int direction) {
        if (frame == ActiveWebFrame())
            Step(direction);
    });
    connect(control, &TBrowserControl::fullScreenRequested, this,
            [this, frame](bool on) { PageFullScreen(frame, on); });
}

void TMainWin::pageToolsFollowVisible()
{
    showZoom();
    // A page that went behind another gives the screen back.
    if (m_fullScreen.active && m_fullScreen.frame != ActiveWebFrame())
        PageFullScreen(nullptr, false);
    TWebFrame *frame = ActiveWebFrame();
    if (FindBar->isHidden() || frame == m_findFrame)
        return;
    if (m_findFrame)
        m_findFrame->Web1()->findText(QString(), false, {});
    FindInPage(FindBar->text(), false);
}
