#pragma once

#include <QHash>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;
class TDownloadList;
class TDownloadRow;
struct TDownloadEntry;

// The downloads of this session, newest first, in a window of their own (one
// per process): each with its name, progress, size, where it went and why it
// failed, and the commands Open (finished: the file with the desktop's
// program for it), Show in folder (the folder holding it, the file selected
// when the desktop's file manager can), Cancel (running) and Retry (failed or
// cancelled: the same address again into the same file, asking nothing).
// Buttons the state does not allow are disabled; Tab walks the others, Esc
// closes the window. A screen reader reads it as a window named Downloads.
class TDownloadsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TDownloadsWindow(TDownloadList *list, QWidget *parent = nullptr);

    // Shows the process's downloads window, made on first use, and brings it
    // to the front.
    static TDownloadsWindow *Open();
    // The process's downloads window while it is open, else null.
    static TDownloadsWindow *Current();

    // Opens an address with the desktop (a file with its program, a folder
    // with the file manager); replaceable so that tests see what would open.
    static std::function<bool(const QUrl &url)> OpenUrl;
    // Asks the desktop's file manager to show the file selected in its
    // folder; done(false) when no file manager answered. Replaceable for
    // tests.
    static std::function<void(const QString &path, std::function<void(bool shown)> done)> ShowInFileManager;

    // Shows the folder holding path: the file selected when the file manager
    // can and the file is there, else the folder opened with the desktop.
    static void ShowInFolder(const QString &path);

private:
    void addRow(quint64 id);
    void focusNewest();
    void updateRow(quint64 id);

    TDownloadList *m_list;
    QVBoxLayout *m_rows;
    QLabel *m_empty;
    QHash<quint64, TDownloadRow *> m_byId;
};

// "3.2 MB of 10 MB" while the size is known and the file incomplete, "10 MB"
// when it is complete or its size unknown.
QString DownloadSizeText(const TDownloadEntry &entry);
// A byte count for reading: "512 bytes", "3.2 KB", "10 MB", "1.5 GB".
QString ByteSizeText(qint64 bytes);
