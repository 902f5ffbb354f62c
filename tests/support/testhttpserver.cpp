/*
 * Answers each request from tables keyed by path, which the setters fill and onConnection looks up
 * when the request arrives. onConnection gathers the request head, then tries credentials,
 * redirect and page in that order before falling back to 404. A page with an entry in m_holds
 * sends only its first bytes; unless it is cut there, the socket and the rest of the body wait in
 * m_held for finishHeld or cutHeld.
 */
#include "support/testhttpserver.h"

#include <QTcpSocket>

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::onConnection);
    // Port 0 lets the system pick a free port, which url() reads back from the server.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("TestHttpServer: cannot listen on 127.0.0.1");
}

void TestHttpServer::setPage(const QString &path, const QByteArray &body, const QByteArray &mimeType,
                             const QByteArray &extraHeaders)
{
    m_pages.insert(path, {mimeType, body, extraHeaders});
}

void TestHttpServer::holdAfter(const QString &path, int bytes, bool withLength)
{
    // Shares its table with cutAfter, so the later call for a path wins. The entry counts only
    // once setPage has given the path a body.
    m_holds.insert(path, {bytes, withLength});
}

void TestHttpServer::cutAfter(const QString &path, int bytes)
{
    m_holds.insert(path, {bytes, true, true});
}

void TestHttpServer::finishHeld()
{
    for (const auto &[socket, rest] : std::as_const(m_held)) {
        // The pointer turns null when a socket closed earlier has been deleted, and that entry is
        // skipped. disconnectFromHost still sends the bytes just written, whereas the abort in
        // cutHeld drops the connection at once.
        if (socket) {
            socket->write(rest);
            socket->disconnectFromHost();
        }
    }
    m_held.clear();
}

void TestHttpServer::cutHeld()
{
    for (const auto &held : std::as_const(m_held)) {
        if (held.first)
            held.first->abort();
    }
    m_held.clear();
}

void TestHttpServer::setRedirect(const QString &path, int status, const QByteArray &location)
{
    m_redirects.insert(path, {status, location});
}

void TestHttpServer::setBasicAuth(const QString &path, const QByteArray &realm, const QByteArray &user,
                                  const QByteArray &password)
{
    // Kept in the form the request header carries, so the check is a plain byte search: "a" and
    // "b" become "a:b", stored as "YTpi".
    m_auth.insert(path, {realm, QByteArray(user + ':' + password).toBase64()});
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
        // The buffer lives as long as its socket, since a request may arrive over several reads.
        connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            // For "GET /a?x=1 HTTP/1.1" this is "/a?x=1". The request list keeps the query, while
            // the tables are searched with "/a".
            const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
            const QByteArray head = buffer->left(end);
            buffer->clear();
            m_requests.append(path);
            m_heads.insert(QUrl(path).path(), head);
            QByteArray response;
            const auto page = m_pages.constFind(QUrl(path).path());
            const auto redirect = m_redirects.constFind(QUrl(path).path());
            const auto auth = m_auth.constFind(QUrl(path).path());
            const auto authorized = [&] {
                // The line breaks on both sides make the whole header line match, so a longer
                // value that merely begins with the right one fails. The head was cut before its
                // last line break, which is why one is added back for the search.
                const QByteArray wanted = QByteArray("\r\nAuthorization: Basic ") + auth->credentials + "\r\n";
                return QByteArray(head + "\r\n").contains(wanted);
            };
            // The lambda reads through auth, so the test for an entry must come first.
            if (auth != m_auth.cend() && !authorized()) {
                const QByteArray body = "<html><head><title>Denied</title></head><body>Denied by the test server</body></html>";
                response = "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"" + auth->realm
                    + "\"\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size())
                    + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
            } else if (redirect != m_redirects.cend()) {
                response = "HTTP/1.0 " + QByteArray::number(redirect->first) + " Redirect\r\nLocation: "
                    + redirect->second + "\r\nContent-Length: 0\r\nCache-Control: no-store\r\n"
                    "Connection: close\r\n\r\n";
            } else if (page != m_pages.cend()) {
                const auto hold = m_holds.constFind(QUrl(path).path());
                // The announced length is that of the whole body even when part is held: with 10
                // bytes and a hold after 4, the head says 10, 4 go out and 6 wait. Without a
                // length, only the closing connection marks the end.
                const bool withLength = hold == m_holds.cend() || hold->withLength;
                response = "HTTP/1.0 200 OK\r\nContent-Type: " + page->mimeType + "\r\n"
                    + (withLength ? "Content-Length: " + QByteArray::number(page->body.size()) + "\r\n"
                                  : QByteArray())
                    + page->extraHeaders + "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
                if (hold != m_holds.cend()) {
                    socket->write(response + page->body.left(hold->bytes));
                    // Pushes the first bytes towards the socket before the signals tell a test
                    // that they were sent.
                    socket->flush();
                    Q_EMIT requested(path);
                    if (hold->cut) {
                        socket->disconnectFromHost();
                        return;
                    }
                    m_held.append({QPointer<QTcpSocket>(socket), page->body.mid(hold->bytes)});
                    connect(socket, &QTcpSocket::disconnected, this, &TestHttpServer::heldClosed);
                    Q_EMIT held();
                    return;
                }
                response += page->body;
            } else {
                response = "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n"
                           "Connection: close\r\n\r\nnot found";
            }
            // The answer is written before the signal, and closing waits until it has gone out.
            socket->write(response);
            socket->disconnectFromHost();
            Q_EMIT requested(path);
        });
    }
}
