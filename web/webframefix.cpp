#include "web/webframefix.h"

#include "web/webframe.h"

#include <QApplication>
#include <QKeyEvent>

namespace {
TWebFrameFix *s_instance = nullptr;

bool isLetter(int key) { return key >= Qt::Key_A && key <= Qt::Key_Z; }
bool isFunctionKey(int key) { return key >= Qt::Key_F1 && key <= Qt::Key_F12; }
} // namespace

TWebFrameFix::TWebFrameFix()
{
    s_instance = this;
    qApp->installEventFilter(this);
}

TWebFrameFix::~TWebFrameFix()
{
    if (qApp)
        qApp->removeEventFilter(this);
    s_instance = nullptr;
}

TWebFrameFix *TWebFrameFix::instance() { return s_instance; }

void TWebFrameFix::AddFrame(TWebFrame *frame)
{
    if (s_instance)
        s_instance->FFrames.append(frame);
}

void TWebFrameFix::RemoveFrame(TWebFrame *frame)
{
    if (s_instance)
        s_instance->FFrames.removeOne(frame);
}

QList<TWebFrame *> TWebFrameFix::Frames() { return s_instance ? s_instance->FFrames : QList<TWebFrame *>(); }

TWebFrame *TWebFrameFix::FrameOf(QObject *object)
{
    if (!s_instance || !object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    for (TWebFrame *frame : std::as_const(s_instance->FFrames)) {
        if (frame->Web1() == widget || frame->Web1()->isAncestorOf(widget))
            return frame;
    }
    return nullptr;
}

bool TWebFrameFix::eventFilter(QObject *watched, QEvent *event)
{
    // A shortcut override lets the focused widget claim a key before the
    // window's shortcuts see it. Inside a page, every key but the letters
    // and the function keys goes to the page first; the window keeps its
    // Ctrl+letter and F-key commands.
    if (event->type() == QEvent::ShortcutOverride && FrameOf(watched)) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        const int key = keyEvent->key();
        if (!isLetter(key) && !isFunctionKey(key))
            keyEvent->accept();
    }
    return QObject::eventFilter(watched, event);
}
