#include "support/testhttpserver.h"

#include <QTcpSocket>

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::onConnection);
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("TestHttpServer: cannot listen on 127.0.0.1");
}

void TestHttpServer::setPage(const QString &path, const QByteArray &body, const QByteArray &mimeType)
{
    m_pages.insert(path, {mimeType, body});
}

void TestHttpServer::setRedirect(const QString &path, int status, const QByteArray &location)
{
    m_redirects.insert(path, {status, location});
}

QUrl TestHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void TestHttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Read until the end of the request head, then answer and close.
        auto *buffer = new QByteArray;
        connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
            buffer->clear();
            m_requests.append(path);
            QByteArray response;
            const auto page = m_pages.constFind(QUrl(path).path());
            const auto redirect = m_redirects.constFind(QUrl(path).path());
            if (redirect != m_redirects.cend()) {
                response = "HTTP/1.0 " + QByteArray::number(redirect->first) + " Redirect\r\nLocation: "
                    + redirect->second + "\r\nContent-Length: 0\r\nCache-Control: no-store\r\n"
                    "Connection: close\r\n\r\n";
            } else if (page != m_pages.cend()) {
                response = "HTTP/1.0 200 OK\r\nContent-Type: " + page->first + "\r\nContent-Length: "
                    + QByteArray::number(page->second.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"
                    + page->second;
            } else {
                response = "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n"
                           "Connection: close\r\n\r\nnot found";
            }
            socket->write(response);
            socket->disconnectFromHost();
            Q_EMIT requested(path);
        });
    }
}
