// Find in the visible page: the find bar asks, the visible instance's control
// searches, and the latest search's result comes back to the bar's counter.

#include "shell/mainwin.h"

#include "shell/findbar.h"
#include "web/webframe.h"

void TMainWin::aFindExecute()
{
    const bool wasVisible = !FindBar->isHidden();
    FindBar->activate();
    // A bar opened again searches its text anew, in the page now on screen.
    if (!wasVisible && !FindBar->text().isEmpty())
        FindInPage(FindBar->text(), false);
}

void TMainWin::FindInPage(const QString &text, bool backward)
{
    TWebFrame *frame = ActiveWebFrame();
    m_findFrame = frame;
    const int serial = ++m_findSerial;
    if (!frame || text.isEmpty()) {
        if (frame)
            frame->Web1()->findText(QString(), false, {});
        FindBar->setNoResult();
        return;
    }
    // Typing starts a search per key; only the latest one's answer counts.
    QPointer<TMainWin> self(this);
    frame->Web1()->findText(text, backward, [self, serial](int activeMatch, int matchCount) {
        if (self && serial == self->m_findSerial)
            self->FindBar->setResult(activeMatch, matchCount);
    });
}

void TMainWin::CloseFind()
{
    ++m_findSerial;
    if (m_findFrame)
        m_findFrame->Web1()->findText(QString(), false, {});
    m_findFrame = nullptr;
    FindBar->setNoResult();
    if (TWebFrame *frame = ActiveWebFrame())
        frame->Web1()->takeFocus();
    FindBar->hide();
}
