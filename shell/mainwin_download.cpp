// Downloads of the window's pages: the status bar follows the latest one.

#include "shell/mainwin.h"

#include "shell/pagetools.h"
#include "web/browsercontrol.h"

#include <QLabel>

void TMainWin::showDownload(const TDownloadReport &report)
{
    StatusDownload->setText(DownloadText(report));
    StatusDownload->setToolTip(StatusDownload->text());
    StatusDownload->show();
}
