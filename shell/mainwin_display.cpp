// What the window shows of the page on screen: its title, status, progress,
// info and address, as the page recorder reports them.

#include "shell/mainwin.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace {
// Text that leaves through the window caption passes the locale's 8-bit
// encoding; characters it lacks are replaced.
QString through8Bit(const QString &text) { return QString::fromLocal8Bit(text.toLocal8Bit()); }
} // namespace

void TMainWin::showTitle(const QString &text) { setWindowTitle(m_titleMark + through8Bit(text)); }

void TMainWin::showProgress(const QString &text)
{
    const int width = panProgress->fontMetrics().horizontalAdvance(through8Bit(text)) + 8;
    panProgress->setText(text);
    panProgress->setGeometry(this->width() - width - 4, panProgress->y(), width, panProgress->height());
    panProgress->setVisible(!text.isEmpty());
    panProgress->raise();
}

void TMainWin::setAddressText(const QString &address)
{
    // The engine reports a typed address's navigation after the address bar
    // has selected its text: keep it selected, ready for the next address.
    const QString old = txtUrl->toPlainText();
    if (old == address)
        return;
    const bool allSelected = !old.isEmpty() && txtUrl->textCursor().selectedText() == old;
    txtUrl->setPlainText(address);
    if (allSelected)
        txtUrl->selectAll();
}
