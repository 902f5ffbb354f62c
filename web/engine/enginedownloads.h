#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWidget;
struct TDownloadEntry;

// The engine's side of the process's download list (web/downloadlist.h):
// takes each new download a page starts, asks where it goes or sends it into
// the downloads' folder, lists it, follows it there and does the list's
// Cancel and Retry. It lives beside the profile, so a download goes on being
// asked about and followed after the page that started it is gone.
//
// The engine wants its answer to a new download before its signal returns,
// so the save dialog cannot hold the download up: an asked download is
// accepted at once into a hidden file of its own in the downloads' folder
// (its held file), and the question stays open here, by id, while the dialog
// is up. Once the user has chosen, the download is listed under the chosen
// path and its file is moved there when it is complete; declined, it is
// cancelled and its held file removed. A dialog whose window goes before it
// is answered is opened again over another window (the user's choice is still
// to be made, and the download goes on meanwhile); with no window left, the
// program is ending, and the download is declined.
//
// What comes back to the profile as a new request is taken here before any
// control sees it, and goes where its entry (or open question) goes without
// asking:
// - the engine's own tries of a download the server cut off (up to five),
//   each a new request of the same id while the one before it is heard of
//   no more;
// - Retry, which fetches the entry's address again through a page of its
//   own, made for that one request;
// - the download of a page whose control went while its navigation was
//   turning into that download (KeepPage).
// Each entry reports one end per try: what an ended request still says (its
// byte count falling back, its teardown) is left out.
class TEngineDownloads : public QObject
{
    Q_OBJECT
public:
    // The process's, made on first use (before any control listens to the
    // profile, so that it takes the requests above first).
    static TEngineDownloads &Instance();
    ~TEngineDownloads() override;

    // The folder downloads go to (TDownloadPolicy::Folder, or the user's
    // download folder), made, private to the user, when missing; why says
    // so when it cannot be made.
    static QString Folder(QString *why = nullptr);
    // A path in folder for the suggested file name that is free: no file
    // takes it, no entry of the list (whatever its state: a failed one may
    // be retried into it) and no save dialog still open.
    QString FreePath(const QString &folder, const QString &suggestedName) const;

    // Tells a page's control which entry of the list its download became.
    using Listed = std::function<void(quint64 listId)>;
    // A new download of a page (still waiting for an answer): goes where
    // TDownloadPolicy says. Asked, the dialog opens over parent (another
    // window when it is null). listed is called once the download is an
    // entry of the list: at once, or when the user has chosen, or never
    // when the user declines.
    void Offer(QWebEngineDownloadRequest *download, QWidget *parent, Listed listed);

    // The view of a control that goes while its last navigation may still
    // turn into a download: the engine hands a download over only while its
    // page is there. Kept hidden until that download has come (and is
    // offered, asked over another window) or for a few seconds.
    void KeepPage(QWidget *view, QWebEnginePage *page);

    // Why a download that ended without its file ended, in words.
    static QString FailureText(const QWebEngineDownloadRequest *download);

    // Asks the user where to save a download, without waiting for the
    // answer: answer is called at most once, with the path chosen or empty
    // when the user declined. Returns what asks (the dialog), or null: when
    // it is destroyed unanswered (its window closed under it), the user is
    // asked again over another window. Unset: every download is declined.
    // Replaceable so that tests answer without a dialog.
    using SaveFileChooser =
            std::function<QObject *(QWidget *parent, const QString &suggestedPath,
                                    std::function<void(const QString &chosen)> answer)>;
    static SaveFileChooser ChooseSaveFile;

private:
    TEngineDownloads();
    void onDownloadRequested(QWebEngineDownloadRequest *download);
    // A download that goes to path: listed, followed and accepted.
    quint64 start(QWebEngineDownloadRequest *download, const QString &path);
    // A download that cannot go to path: listed as failed for that reason,
    // and cancelled. Retry tries it again.
    quint64 refuse(QWebEngineDownloadRequest *download, const QString &path, const QString &why);
    // Opens the question's dialog over parent, or over another window.
    void ask(quint64 questionId, QWidget *parent);
    void answered(quint64 questionId, const QString &chosen);
    // Sends the request to the entry's file (or its held file) and follows
    // it as that entry.
    void take(quint64 listId, QWebEngineDownloadRequest *download);
    void follow(quint64 listId, QWebEngineDownloadRequest *download);
    void report(quint64 listId, QWebEngineDownloadRequest *download);
    void cancel(const TDownloadEntry &entry);
    void retry(const TDownloadEntry &entry);
    void fail(quint64 listId, const QString &why);
    // A retry never writes over a file it did not make: the entry takes a
    // free name when its file has been taken meanwhile.
    void moveOffTakenPath(quint64 listId);

    struct TFollowed
    {
        QPointer<QWebEngineDownloadRequest> request;
        quint32 requestId = 0;
        bool ended = false;
        // Where the engine writes the file when that is not the entry's
        // path: the held file of a download the user was asked about, moved
        // to the path once complete.
        QString heldPath;
    };
    // By the list's id.
    QHash<quint64, TFollowed> m_followed;

    // A download asked about and not answered yet.
    struct TQuestion
    {
        QPointer<QWebEngineDownloadRequest> request;
        quint32 requestId = 0;
        QUrl url;
        QString suggestedPath; // offered in the dialog, kept free meanwhile
        QString heldPath; // where the engine writes it meanwhile
        QDateTime started;
        QPointer<QObject> dialog;
        Listed listed;
    };
    // By their own ids, never reused.
    QHash<quint64, TQuestion> m_questions;
    quint64 m_lastQuestion = 0;

    // The pages made for a retry, each waiting for its one request.
    QHash<QWebEnginePage *, quint64> m_retryPages;
    // The views of pages whose control went, each waiting for a download.
    QHash<QWebEnginePage *, QPointer<QWidget>> m_keptPages;
};
