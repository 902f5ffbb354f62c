#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

// Key events as the X server reports them: each carries the modifiers held
// before it, so Ctrl's own press has no Ctrl and its release still has it.
// (QTest's key functions report modifier keys the other way round.)
inline void sendXKey(QWidget *widget, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers)
{
    if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(widget, 0, key, modifiers))
        return;
    QKeyEvent event(type, key, modifiers);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(widget, &event);
}

// Ctrl and a key, pressed and released in X's order, ending with Ctrl's release.
inline void typeCtrlKeyAsX(QWidget *widget, int key)
{
    sendXKey(widget, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    sendXKey(widget, QEvent::KeyPress, key, Qt::ControlModifier);
    sendXKey(widget, QEvent::KeyRelease, key, Qt::ControlModifier);
    sendXKey(widget, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
}
