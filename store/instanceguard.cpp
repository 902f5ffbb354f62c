#include "store/instanceguard.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 HandOffMagic = 0x564c4831; // "VLH1"
// A hand-off is a few addresses; anything far larger is not one.
constexpr qint64 MaxHandOffBytes = 16 * 1024 * 1024;
// How long a later start tries to reach a first one that is still starting.
constexpr int AnswerWaitMs = 5000;

bool handOff(const QString &name, const QStringList &addresses)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(1000))
        return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << HandOffMagic << addresses;
    socket.write(message);
    if (!socket.waitForBytesWritten(2000))
        return false;
    // The first start answers once the addresses are in its window.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(3000))
            return false;
    }
    return socket.read(1) == "1";
}

} // namespace

TInstanceGuard::TInstanceGuard(QObject *parent) : QObject(parent) { }

TInstanceGuard::~TInstanceGuard() = default;

QString TInstanceGuard::ServerName(const QString &dataDir)
{
    const QByteArray key = QDir(dataDir).absolutePath().toUtf8();
    return u"vestaline-"_s
            + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

TInstanceGuard::TRole TInstanceGuard::Claim(const QString &dataDir, const QStringList &addresses,
                                            QString *error)
{
    if (!QDir().mkpath(dataDir)) {
        *error = u"the folder \"%1\" cannot be made"_s.arg(QDir::toNativeSeparators(dataDir));
        return Alone;
    }
    const QString name = ServerName(dataDir);
    QDeadlineTimer deadline(AnswerWaitMs);
    auto lock = std::make_unique<QLockFile>(dataDir + u"/tree.lock"_s);
    // Only a lock whose process is gone is stale, however old it is.
    lock->setStaleLockTime(0);
    while (true) {
        if (lock->tryLock(0))
            break;
        if (lock->error() != QLockFile::LockFailedError) {
            *error = u"the lock \"%1\" cannot be made"_s.arg(
                    QDir::toNativeSeparators(dataDir + u"/tree.lock"_s));
            return Alone;
        }
        if (handOff(name, addresses))
            return HandedOff;
        if (deadline.hasExpired()) {
            qint64 pid = 0;
            QString host, app;
            lock->getLockInfo(&pid, &host, &app);
            *error = u"another Vestaline (process %1) holds the tree and does not answer"_s.arg(pid);
            return Alone;
        }
        QThread::msleep(100);
    }
    m_lock = std::move(lock);
    // A socket left by a process that died would make listen fail.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &TInstanceGuard::acceptConnection);
    if (!m_server->listen(name))
        qWarning("Vestaline: later starts cannot reach this window: %s", qPrintable(m_server->errorString()));
    return Primary;
}

void TInstanceGuard::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > MaxHandOffBytes) {
                socket->abort();
                return;
            }
            QDataStream in(socket);
            in.startTransaction();
            quint32 magic = 0;
            QStringList addresses;
            in >> magic >> addresses;
            if (!in.commitTransaction()) {
                if (in.status() == QDataStream::ReadCorruptData)
                    socket->abort();
                return; // else wait for the rest
            }
            if (magic != HandOffMagic) {
                socket->abort();
                return;
            }
            Q_EMIT AddressesArrived(addresses);
            socket->write("1");
            socket->flush();
        });
    }
}
