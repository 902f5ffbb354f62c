#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A tiny HTTP/1.0 server on 127.0.0.1 with a free port, serving pages that the
// test sets. Unknown paths get 404. Every request path is recorded.
class TestHttpServer : public QObject
{
    Q_OBJECT
public:
    explicit TestHttpServer(QObject *parent = nullptr);

    // extraHeaders are whole header lines, each ending in CRLF.
    void setPage(const QString &path, const QByteArray &body, const QByteArray &mimeType = "text/html",
                 const QByteArray &extraHeaders = {});
    // Answers the page's path with its head and its first bytes only, then
    // holds the connection until finishHeld() sends the rest or cutHeld()
    // drops it; withLength false leaves the size unannounced.
    void holdAfter(const QString &path, int bytes, bool withLength = true);
    void finishHeld();
    void cutHeld();
    // Answers the path with its head and first bytes, then drops the
    // connection, as often as it is asked (a browser may try to resume).
    void cutAfter(const QString &path, int bytes);
    // Answers the path with a redirect (301, 302, 307, ...) to location.
    void setRedirect(const QString &path, int status, const QByteArray &location);
    // Answers the path only to requests that carry these credentials (HTTP
    // basic authentication); others get 401 naming the realm, with the body
    // "Denied by the test server".
    void setBasicAuth(const QString &path, const QByteArray &realm, const QByteArray &user,
                      const QByteArray &password);
    QUrl url(const QString &path) const;
    QStringList requests() const { return m_requests; }
    // The head (request line and header lines) of the last request for the
    // path, without its query; empty when none came.
    QByteArray lastHead(const QString &path) const { return m_heads.value(path); }

Q_SIGNALS:
    void requested(const QString &path);
    // A held answer has sent its first bytes.
    void held();
    // The browser closed the connection of a held answer.
    void heldClosed();

private:
    void onConnection();
    QTcpServer m_server;
    struct Page
    {
        QByteArray mimeType;
        QByteArray body;
        QByteArray extraHeaders;
    };
    struct Hold
    {
        int bytes;
        bool withLength;
        bool cut = false;
    };
    QHash<QString, Page> m_pages;
    QHash<QString, Hold> m_holds;
    QList<QPair<QPointer<QTcpSocket>, QByteArray>> m_held;
    QHash<QString, QPair<int, QByteArray>> m_redirects;
    QStringList m_requests;
    QHash<QString, QByteArray> m_heads;
    struct Auth
    {
        QByteArray realm;
        QByteArray credentials; // "user:password", base64
    };
    QHash<QString, Auth> m_auth;
};
