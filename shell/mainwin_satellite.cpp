// Pop-up windows: satellite windows that host allowed pop-ups (their pages
// may close and resize them), the "/full" preparation, and allowing the next
// pop-up from the status bar.

#include "shell/mainwin.h"

#include "resources/builtin.h"
#include "shell/instancekeeper.h"
#include "web/webframe.h"

#include <QPointer>

TBrowserControl *TMainWin::MakeSatellite(bool installHooks)
{
    setWindowIcon(Builtin::WindowIcon(QStringLiteral("ico_sat")));
    SetTreeVisible(false);
    SetAddressBarVisible(true);
    SetStatusBarVisible(true);
    m_keeper->NewInstance(false);
    // The callbacks stay with this instance: instances made later in the
    // window only show the page's requests.
    if (installHooks) {
        QPointer<TMainWin> self(this);
        WebFrame()->SetResizeRequestHandler(
                [self](TWebFrame *sender, quint16 &newWidth, quint16 &newHeight) {
                    if (self)
                        self->SatelliteWebResize(sender, newWidth, newHeight);
                });
        WebFrame()->OnCloseRequest = [self](TWebFrame *sender) {
            if (self)
                self->SatelliteWebClose(sender);
        };
    }
    return WebFrame()->Web1();
}

TBrowserControl *TMainWin::OpenSatellite()
{
    // Belongs to no window: closing the window whose page asked leaves it open.
    auto *window = new TMainWin;
    TBrowserControl *host = window->MakeSatellite(true);
    window->show();
    return host;
}

void TMainWin::SatelliteWebResize(TWebFrame *sender, quint16 &newWidth, quint16 &newHeight)
{
    // The window grows or shrinks by what the page area lacks or has too much,
    // so the page gets the size it asked for; a top-level resize keeps the
    // window's position.
    const QSize wanted(newWidth, newHeight);
    resize(size() + wanted - sender->size());
}

void TMainWin::SatelliteWebClose(TWebFrame *sender)
{
    Q_UNUSED(sender);
    // As if the user closed it; freed after the page's event has returned.
    close();
}

void TMainWin::StatusBar1DblClick()
{
    if (TWebFrame *frame = ActiveWebFrame())
        frame->SetAllowNext(frame->AllowNext + 1);
}
