#pragma once

#include "web/browsercontrol.h"

#include <QPointer>
#include <QWidget>

class TWebFrame;

// The hidden host of a new window that a page asked for while Ctrl or Alt was
// held. It is never shown: it catches the first address the new window is
// about to load, cancels that load and hands the address back to the browser
// instance that asked (as a pre-read with Ctrl, as a navigation of that
// instance otherwise), then frees itself once the event has returned. It
// belongs to no window; the ones still waiting are freed when the
// application quits.
class TfrmReverter : public QWidget, public IBrowserEvents
{
    Q_OBJECT
public:
    TfrmReverter(TWebFrame *sourceFrame, bool preRead);
    ~TfrmReverter() override;

    TBrowserControl *Web1() const { return m_web1; }

    // The instance whose request this redirector serves; not owned.
    QPointer<TWebFrame> SourceFrame;
    // Ctrl was held: the address becomes a pre-read node.
    bool PreRead = false;

    // Redirectors that have not captured yet (or not been freed yet).
    static int LiveCount();

    void Web1BeforeNavigate2(TBrowserControl *sender, bool topLevel, const QString &url,
                             bool &cancel) override;
    void Web1NewWindow2(TBrowserControl *sender, bool background, TBrowserControl *&host,
                        bool &cancel) override;
    void Web1NavigateComplete2(TBrowserControl *, bool, const QString &) override { }
    void Web1TitleChange(TBrowserControl *, const QString &) override { }
    void Web1StatusTextChange(TBrowserControl *, const QString &) override { }
    void Web1ProgressChange(TBrowserControl *, int, int) override { }
    void Web1WebClose(TBrowserControl *) override { }
    void Web1WebMove(TBrowserControl *, qint16 &, qint16 &) override { }
    void Web1WebResize(TBrowserControl *, quint16 &, quint16 &) override { }
    void Web1UserInput(TBrowserControl *) override { }

private:
    TBrowserControl *m_web1 = nullptr;
    bool m_captured = false;
};
