#pragma once

#include <QString>
#include <QStringList>

// The one channel through which a browser instance reports what happens in it.
// In the program each instance gets a display of its own when it is made and
// keeps it for its life (the window's page recorder, shell/pagerecorder.h,
// which decides what each report does to the tree); tests record the calls.
// A display is never owned through this face.
class IWebDisplay
{
public:
    virtual void DisplayTitle(const QString &text) = 0;
    virtual void DisplayStatusText(const QString &text) = 0;
    // A percentage text such as "12.5%"; empty: no progress to show.
    virtual void DisplayProgress(const QString &text) = 0;
    // Pop-up counts and window-request notices; empty clears it.
    virtual void DisplayInfo(const QString &text) = 0;
    // A tracked top-level navigation completed at this address.
    virtual void DisplayLocation(const QString &address) = 0;
    // A top-level navigation to this address starts and is to be recorded.
    virtual void DisplayNavigate(const QString &address) = 0;
    // The navigation last reported through DisplayNavigate ended without
    // showing a page (a download, an empty answer): what the report changed
    // is to be taken back, as far as it still can be.
    virtual void DisplayNavigateAbandoned(const QString &address) { Q_UNUSED(address); }
    // The address is to become an unread node; nothing navigates.
    virtual void DisplayPreRead(const QString &address) = 0;
    // Several addresses in one go, in order: the same as DisplayPreRead for
    // each of them, and a display may do it faster. A report that fails
    // affects only its own address.
    virtual void DisplayPreReadList(const QStringList &addresses)
    {
        for (const QString &address : addresses) {
            try {
                DisplayPreRead(address);
            } catch (...) {
            }
        }
    }

protected:
    ~IWebDisplay() = default;
};
