#pragma once

#include <QList>
#include <QObject>

class TWebFrame;

// The process-wide list of live browser instances, in creation order. Frames
// register in their constructor and unregister first thing in their
// destructor. While it exists, an application event filter offers key events
// aimed at a registered frame's control to the page before the window's
// shortcuts (letters A to Z and F1 to F12 excepted, so the window's
// Ctrl+letter and F-key commands always work).
class TWebFrameFix : public QObject
{
    Q_OBJECT
public:
    // Created before any frame and destroyed after the event loop ends.
    TWebFrameFix();
    ~TWebFrameFix() override;

    static TWebFrameFix *instance();
    static void AddFrame(TWebFrame *frame);
    static void RemoveFrame(TWebFrame *frame);
    static QList<TWebFrame *> Frames();

    // The frame whose control contains the object, or none.
    static TWebFrame *FrameOf(QObject *object);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<TWebFrame *> FFrames;
};
