#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

// A tiny HTTP/1.0 server on 127.0.0.1 with a free port, serving pages that the
// test sets. Unknown paths get 404. Every request path is recorded.
class TestHttpServer : public QObject
{
    Q_OBJECT
public:
    explicit TestHttpServer(QObject *parent = nullptr);

    void setPage(const QString &path, const QByteArray &body, const QByteArray &mimeType = "text/html");
    // Answers the path with a redirect (301, 302, 307, ...) to location.
    void setRedirect(const QString &path, int status, const QByteArray &location);
    QUrl url(const QString &path) const;
    QStringList requests() const { return m_requests; }

Q_SIGNALS:
    void requested(const QString &path);

private:
    void onConnection();
    QTcpServer m_server;
    QHash<QString, QPair<QByteArray, QByteArray>> m_pages;
    QHash<QString, QPair<int, QByteArray>> m_redirects;
    QStringList m_requests;
};
