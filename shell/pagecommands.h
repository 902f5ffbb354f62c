#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QFileDialog;
class QLabel;
class QStatusBar;
class QVBoxLayout;
class QWidget;
class TFindBar;
class TMainWin;
class TWebFrame;
struct TDownloadReport;

// The commands on the page on screen that users bring from other browsers:
// find (the find bar below the page area), zoom, print, save, developer
// tools, stop (Esc), and the full screen a page's element (a video) asks
// for; with them the zoom and download texts at the right of the status bar.
// The download text follows the latest download of the window's pages; a
// click on it, or Ctrl+Shift+Y anywhere in the window, opens the downloads
// window (shell/downloadswindow.h).
// They act on the window's visible instance, whichever node holds it.
//
// Keys: the zoom keys, Alt+Left, Alt+Right and Esc are no letters, so in a
// focused page they go to the page first (web/webframefix.h); a key the page
// leaves unused travels up to the window, where a filter of these commands
// zooms, steps or stops; a page that handles the key keeps it. Outside a
// page the zoom keys are plain shortcuts. Esc has no shortcut: from the tree
// or the address bar it stops only what they left unused, and since the
// engine never hands Esc back, Esc typed into the visible page while it loads
// stops it at once, the page getting the key as well. While a page's element
// fills the screen, Esc gives the screen back before the page sees it.
//
// A child of the window: its actions are the window's too (added to it, so
// their shortcut keys work anywhere in it, and found by their objectNames).
// It reaches the window only through the window's public methods and the
// parts of it handed over here.
class TPageCommands : public QObject
{
    Q_OBJECT
public:
    // The parts of the window the commands use.
    struct TParts
    {
        // The column of the address bar and the page area: the find bar
        // goes below the page area.
        QVBoxLayout *pageColumn = nullptr;
        QStatusBar *statusBar = nullptr;
        // What a page's element hides while it fills the screen.
        QList<QWidget *> chrome;
    };
    TPageCommands(TMainWin *window, const TParts &parts);

    // Reports and requests of a new instance's control: zoom, downloads,
    // full screen.
    void ConnectPage(TWebFrame *frame);

    // Esc: stops the visible page while it loads.
    void aStopExecute();
    // Ctrl+Shift+Y, a click on the download text: the downloads window.
    void aDownloadsExecute();
    // Zooms the visible page steps zoom steps in (positive) or out; 0 resets.
    void ZoomPage(int steps);
    // The page's element fills the screen (on) or gives it back (off; frame
    // none: Esc, whichever page has it).
    void PageFullScreen(TWebFrame *frame, bool on);
    bool InPageFullScreen() const { return m_fullScreen.active; }
    // Shows the find bar holding text, without taking the focus, and finds
    // it in the page on screen (again once that page has loaded): how a
    // page picked from the filtered tree shows the words it was found by.
    void ShowFound(const QString &text);

private:
    void createActions();
    void createPageTools(const TParts &parts);

    void aFindExecute();
    void FindInPage(const QString &text, bool backward);
    void CloseFind();
    // Ctrl+P: the print dialog for the visible page; printing to a PDF file
    // is one of its printers.
    void aPrintExecute();
    // Ctrl+S: a save dialog; the file type chosen decides between a web
    // archive (one file) and HTML with a folder of its files.
    void aSavePageExecute();
    // The save dialog closed with result: the page it was opened for is
    // saved, if it is still the one on screen.
    void savePageAnswered(int result);
    // F12, Ctrl+Shift+I: the visible page's developer tools.
    void aDevToolsExecute();

    // The visible instance changed: the zoom text, the find bar and the full
    // screen follow it.
    void followVisible();
    void showZoom();
    void showDownload(const TDownloadReport &report);
    TWebFrame *visible() const;

    TMainWin *m_window;

    QAction *aFind = nullptr;
    QAction *aZoomIn = nullptr;
    QAction *aZoomOut = nullptr;
    QAction *aZoomReset = nullptr;
    QAction *aStop = nullptr;
    QAction *aPrint = nullptr;
    QAction *aSavePage = nullptr;
    QAction *aDevTools = nullptr;
    QAction *aDownloads = nullptr;

    TFindBar *FindBar = nullptr;
    QLabel *StatusZoom = nullptr;
    QLabel *StatusDownload = nullptr;
    QFileDialog *m_saveDialog = nullptr;
    // The page the open save dialog is about.
    QPointer<TWebFrame> m_saveFrame;

    // The instance whose page holds the find bar's highlights.
    QPointer<TWebFrame> m_findFrame;
    int m_findSerial = 0;
    // Tries left for a search in a page that has just loaded.
    int m_findRetries = 0;
    static constexpr int FindRetryMs = 200;

    // What the window looked like before a page's element took the screen.
    struct TFullScreenState
    {
        bool active = false;
        QPointer<TWebFrame> frame;
        Qt::WindowStates windowState;
        QList<bool> chromeShown;
        bool findBar = false;
        QPointer<QObject> escape; // the Esc key's filter while active
    };
    TFullScreenState m_fullScreen;
    QList<QPointer<QWidget>> m_chrome;
};
