// Zoom of the visible page. The zoom factor belongs to the instance's
// control, which keeps it while the instance is parked; the status bar shows
// it while it is not 100 %.

#include "shell/mainwin.h"

#include "shell/pagetools.h"
#include "web/webframe.h"

#include <QLabel>

void TMainWin::ZoomPage(int steps)
{
    TWebFrame *frame = ActiveWebFrame();
    if (!frame)
        return;
    TBrowserControl *control = frame->Web1();
    control->setZoomFactor(NextZoomFactor(control->zoomFactor(), steps));
    showZoom();
}

void TMainWin::showZoom()
{
    TWebFrame *frame = ActiveWebFrame();
    const QString text = frame ? ZoomText(frame->Web1()->zoomFactor()) : QString();
    StatusZoom->setText(text);
    StatusZoom->setVisible(!text.isEmpty());
}
