#include "web/reverter.h"

#include "web/documentaddress.h"
#include "web/webdisplay.h"
#include "web/webframe.h"

#include <QCoreApplication>
#include <QList>

namespace {

QList<TfrmReverter *> &liveReverters()
{
    static QList<TfrmReverter *> list;
    return list;
}

// Redirectors whose new window never navigates wait until the application
// quits; the engine's pages must be gone before the engine is.
void freeWaitingOnQuit()
{
    static bool connected = false;
    if (connected || !qApp)
        return;
    connected = true;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
        const QList<TfrmReverter *> waiting = liveReverters();
        qDeleteAll(waiting);
    });
}

} // namespace

TfrmReverter::TfrmReverter(TWebFrame *sourceFrame, bool preRead)
    : SourceFrame(sourceFrame), PreRead(preRead)
{
    setObjectName(QStringLiteral("frmReverter"));
    setWindowTitle(QStringLiteral("frmReverter"));
    resize(200, 100);
    m_web1 = TWebFrame::CreateControl(this);
    m_web1->setObjectName(QStringLiteral("Web1"));
    m_web1->setGeometry(rect());
    m_web1->setEvents(this);
    liveReverters().append(this);
    freeWaitingOnQuit();
}

TfrmReverter::~TfrmReverter()
{
    liveReverters().removeOne(this);
    m_web1->setEvents(nullptr);
}

int TfrmReverter::LiveCount()
{
    return int(liveReverters().size());
}

void TfrmReverter::Web1BeforeNavigate2(TBrowserControl *, bool, const QString &url, bool &cancel)
{
    // Whichever frame of the new window navigates first, its address is the
    // one asked for; the hidden control loads nothing at all.
    cancel = true;
    if (m_captured)
        return;
    m_captured = true;
    // The asking instance may be gone by now (its node deleted, its window
    // closed): then the address goes nowhere.
    TWebFrame *source = SourceFrame.data();
    if (source && !source->IsReleased() && IsDocumentAddress(url, TAddressOrigin::Page, source->Location())) {
        if (PreRead) {
            if (IWebDisplay *display = source->WebDisplay())
                display->DisplayPreRead(url);
        } else {
            source->Navigate(url, false);
        }
    }
    // Freed once this event has returned: the control is inside it.
    deleteLater();
}

void TfrmReverter::Web1NewWindow2(TBrowserControl *, bool, TBrowserControl *&host, bool &cancel)
{
    host = nullptr;
    cancel = true;
}
