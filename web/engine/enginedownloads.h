#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QWebEngineDownloadRequest;
class QWebEnginePage;
struct TDownloadEntry;

// The engine's side of the process's download list (web/downloadlist.h):
// registers each download a page's control accepted, follows it there and
// does the list's Cancel and Retry. It lives beside the profile, so a
// download goes on being followed after the page that started it is gone.
//
// What comes back to the profile as a new request is taken here before any
// control sees it, and goes where its entry goes without asking:
// - the engine's own tries of a download the server cut off (up to five),
//   each a new request of the same id while the one before it is heard of
//   no more;
// - Retry, which fetches the entry's address again through a page of its
//   own, made for that one request.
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
    // A path in folder for the suggested file name that neither a file nor
    // a running download of this session takes.
    static QString FreePath(const QString &folder, const QString &suggestedName);

    // A download the user accepted to path: listed, followed and accepted.
    // Returns its id in the list.
    quint64 Start(QWebEngineDownloadRequest *download, const QString &path);
    // A download that cannot go to path: listed as failed for that reason,
    // and cancelled. Retry tries it again.
    quint64 Refuse(QWebEngineDownloadRequest *download, const QString &path, const QString &why);

    // Why a download that ended without its file ended, in words.
    static QString FailureText(const QWebEngineDownloadRequest *download);

private:
    TEngineDownloads();
    void onDownloadRequested(QWebEngineDownloadRequest *download);
    // Sends the request to the entry's path and follows it as that entry.
    void take(quint64 listId, QWebEngineDownloadRequest *download);
    void follow(quint64 listId, QWebEngineDownloadRequest *download);
    void report(quint64 listId, QWebEngineDownloadRequest *download);
    void cancel(const TDownloadEntry &entry);
    void retry(const TDownloadEntry &entry);
    void fail(quint64 listId, const QString &why);

    struct TFollowed
    {
        QPointer<QWebEngineDownloadRequest> request;
        quint32 requestId = 0;
        bool ended = false;
    };
    // By the list's id.
    QHash<quint64, TFollowed> m_followed;
    // The pages made for a retry, each waiting for its one request.
    QHash<QWebEnginePage *, quint64> m_retryPages;
};
