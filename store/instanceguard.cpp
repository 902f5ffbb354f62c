#include "store/instanceguard.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSysInfo>
#include <QThread>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QLockFile>
#endif

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 HandOffMagic = 0x564c4832; // "VLH2"
// Magic and payload length.
constexpr qint64 HeaderBytes = 8;
// A hand-off is the addresses of one command line; anything larger is not
// one.
constexpr quint32 MaxHandOffBytes = 4 * 1024 * 1024;

void appendU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

#ifdef Q_OS_UNIX
// A folder (no link to one) of this user's that no one else may enter.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
            && (st.st_mode & 077) == 0;
}

// The folder for the socket: the login's runtime folder for this user, else
// one of the user's own in the temporary folder. Another user who made the
// latter first owns it, and it is refused: empty.
QString socketFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && isPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    const QByteArray own = QFile::encodeName(QDir::tempPath()) + "/vestaline-" + QByteArray::number(uint(::geteuid()));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(own) ? QFile::decodeName(own) : QString();
}
#endif

// Whether the process at the other end of a connected local socket runs as
// this user. On Windows the pipe's access list (QLocalServer's
// UserAccessOption) already admits this user only, and Qt's defaults stand.
bool peerIsThisUser(qintptr descriptor)
{
#if defined(Q_OS_LINUX)
    ucred cred{};
    socklen_t length = sizeof cred;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0
            && length == sizeof cred && cred.uid == ::geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(int(descriptor), &uid, &gid) == 0 && uid == ::geteuid();
#else
    Q_UNUSED(descriptor);
    return true;
#endif
}

// The data folder, private (0700) when this makes it.
bool makeDataFolder(const QString &dataDir)
{
    const QString path = QDir(dataDir).absolutePath();
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(QFileInfo(path).path())
            && (QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) || QFileInfo(path).isDir());
}

enum class THandOff {
    Answered,   // the holder took the addresses
    NotReached, // nobody listens (yet)
    Unanswered  // connected, but no answer before the connection or the time ended
};

// Sends the message once over one connection and waits for the answer until
// the deadline: a holder that is still starting reads it when its window is
// ready.
THandOff handOff(const QString &name, const QByteArray &message, const QDeadlineTimer &deadline)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(int(qMin<qint64>(1000, deadline.remainingTime())))
        || !peerIsThisUser(socket.socketDescriptor()))
        return THandOff::NotReached;
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return THandOff::Unanswered;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return THandOff::Unanswered;
    }
    return socket.read(1) == "1" ? THandOff::Answered : THandOff::Unanswered;
}

} // namespace

// The lock of the data folder. On Unix an flock on tree.lock: the system
// drops it with its process, so whatever a dead holder's file says, it is
// free. Elsewhere a QLockFile, whose file a live holder keeps open and
// undeletable: a file that does not say who holds it is removed and taken.
class TInstanceGuard::TLock
{
public:
    enum TResult { Taken, Held, Failed };

    explicit TLock(QString path) : m_path(std::move(path)) { }
    ~TLock() { release(); }

    TResult Take(QString *error);
    // The holder's process, as its file says; 0 when it does not say.
    qint64 OwnerPid() const;

private:
    void release();

    QString m_path;
#ifdef Q_OS_UNIX
    int m_fd = -1;
#else
    std::unique_ptr<QLockFile> m_file;
#endif
};

#ifdef Q_OS_UNIX
TInstanceGuard::TLock::TResult TInstanceGuard::TLock::Take(QString *error)
{
    const QByteArray path = QFile::encodeName(m_path);
    // A holder removes the file as it ends: the file locked must still be the
    // one of that name.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int reason = errno;
            ::close(fd);
            if (reason == EWOULDBLOCK)
                return Held;
            *error = QString::fromLocal8Bit(std::strerror(reason));
            return Failed;
        }
        struct stat locked, named;
        if (::fstat(fd, &locked) == 0 && ::stat(path.constData(), &named) == 0 && locked.st_dev == named.st_dev
            && locked.st_ino == named.st_ino) {
            // Private whatever the umask or an earlier file said; it names
            // its holder for whoever looks.
            ::fchmod(fd, 0600);
            const QByteArray info = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                    + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8()
                    + '\n';
            if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, info.constData(), size_t(info.size()), 0) < 0)
                qWarning("Vestaline: the lock cannot name its holder: %s", std::strerror(errno));
            m_fd = fd;
            return Taken;
        }
        ::close(fd);
    }
    *error = u"it keeps being replaced"_s;
    return Failed;
}

qint64 TInstanceGuard::TLock::OwnerPid() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine(32).trimmed().toLongLong();
}

void TInstanceGuard::TLock::release()
{
    if (m_fd < 0)
        return;
    // Removed while still held: a later start that opened it before finds it
    // gone once it has the lock, and makes a new one.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}
#else
TInstanceGuard::TLock::TResult TInstanceGuard::TLock::Take(QString *error)
{
    auto file = std::make_unique<QLockFile>(m_path);
    // Only a lock whose process is gone is stale, however old it is.
    file->setStaleLockTime(0);
    bool taken = file->tryLock(0);
    if (!taken && file->error() != QLockFile::LockFailedError) {
        *error = u"error %1"_s.arg(int(file->error()));
        return Failed;
    }
    qint64 pid = 0;
    QString host, app;
    if (!taken && !file->getLockInfo(&pid, &host, &app))
        taken = file->removeStaleLockFile() && file->tryLock(0);
    if (!taken)
        return Held;
    m_file = std::move(file);
    return Taken;
}

qint64 TInstanceGuard::TLock::OwnerPid() const
{
    QLockFile file(m_path);
    qint64 pid = 0;
    QString host, app;
    return file.getLockInfo(&pid, &host, &app) ? pid : 0;
}

void TInstanceGuard::TLock::release() { m_file.reset(); }
#endif

int TInstanceGuard::AnswerWaitMs = 30000;

TInstanceGuard::TInstanceGuard(QObject *parent) : QObject(parent) { }

TInstanceGuard::~TInstanceGuard()
{
    // The socket goes while the lock is still held: once it is given up, the
    // name may be a new holder's.
    StopAnswering();
    m_lock.reset();
}

void TInstanceGuard::StopAnswering()
{
    m_answering = false;
    delete m_server;
    m_server = nullptr;
    // A later start whose connection ends unanswered tries again, and waits
    // for the lock.
    qDeleteAll(findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly));
}

QString TInstanceGuard::ServerName(const QString &dataDir)
{
    const QByteArray key = QDir(dataDir).absolutePath().toUtf8();
    const QString name = u"vestaline-"_s
            + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
#ifdef Q_OS_UNIX
    const QString folder = socketFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + name;
#else
    return name;
#endif
}

QByteArray TInstanceGuard::EncodeHandOff(const QStringList &addresses)
{
    QByteArray payload;
    appendU32(payload, quint32(addresses.size()));
    for (const QString &address : addresses) {
        const QByteArray utf8 = address.toUtf8();
        appendU32(payload, quint32(utf8.size()));
        payload += utf8;
    }
    QByteArray message;
    appendU32(message, HandOffMagic);
    appendU32(message, quint32(payload.size()));
    return message + payload;
}

std::optional<QStringList> TInstanceGuard::ParseHandOffPayload(QByteArrayView payload)
{
    qsizetype at = 0;
    const auto take = [&](quint32 *value) {
        if (payload.size() - at < 4)
            return false;
        *value = qFromBigEndian<quint32>(payload.data() + at);
        at += 4;
        return true;
    };
    quint32 count = 0;
    // Each address takes at least its length's 4 bytes.
    if (!take(&count) || count > quint64(payload.size() - at) / 4)
        return std::nullopt;
    QStringList addresses;
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        if (!take(&length) || length > quint64(payload.size() - at))
            return std::nullopt;
        addresses.append(QString::fromUtf8(payload.sliced(at, length)));
        at += length;
    }
    if (at != payload.size())
        return std::nullopt;
    return addresses;
}

TInstanceGuard::TRole TInstanceGuard::Claim(const QString &dataDir, const QStringList &addresses,
                                            QString *error)
{
    if (!makeDataFolder(dataDir)) {
        *error = u"the folder \"%1\" cannot be made"_s.arg(QDir::toNativeSeparators(dataDir));
        return Alone;
    }
    const QString lockPath = dataDir + u"/tree.lock"_s;
    auto lock = std::make_unique<TLock>(lockPath);
    const QString name = ServerName(dataDir);
    const QByteArray message = EncodeHandOff(addresses);
    QDeadlineTimer deadline(AnswerWaitMs);
    while (true) {
        QString reason;
        const TLock::TResult taken = lock->Take(&reason);
        if (taken == TLock::Taken)
            break;
        if (taken == TLock::Failed) {
            *error = u"the lock \"%1\" cannot be made: %2"_s.arg(QDir::toNativeSeparators(lockPath), reason);
            return Alone;
        }
        // Held: by a live process. One message per connection; a connection
        // that ends unanswered was not taken (its holder is ending), and the
        // lock may be free at the next turn.
        if (!name.isEmpty() && handOff(name, message, deadline) == THandOff::Answered)
            return HandedOff;
        if (deadline.hasExpired()) {
            const qint64 pid = lock->OwnerPid();
            *error = u"Vestaline is running%1 but does not answer: the addresses were not handed to it. "
                     "Close it, or end that process, and start Vestaline again."_s.arg(
                             pid > 0 ? u" (process %1)"_s.arg(pid) : QString());
            return NoAnswer;
        }
        QThread::msleep(100);
    }
    m_lock = std::move(lock);
    if (name.isEmpty()) {
        qWarning("Vestaline: later starts cannot reach this window: no folder of this user's own for its socket");
        return Primary;
    }
    // A socket left by a process that died would make listen fail.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &TInstanceGuard::acceptConnections);
    // Listening now, before the store is read and the engine starts: a later
    // start connects and waits for the answer instead of finding no one.
    if (!m_server->listen(name))
        qWarning("Vestaline: later starts cannot reach this window: %s", qPrintable(m_server->errorString()));
    return Primary;
}

void TInstanceGuard::StartAnswering()
{
    m_answering = true;
    if (m_server)
        acceptConnections();
}

void TInstanceGuard::acceptConnections()
{
    if (!m_answering)
        return;
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(HeaderBytes + MaxHandOffBytes);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
    }
}

void TInstanceGuard::readMessage(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < HeaderBytes)
        return;
    // The header is checked as soon as it is there, before any more is
    // waited for or read.
    const QByteArray header = socket->peek(HeaderBytes);
    const quint32 magic = qFromBigEndian<quint32>(header.constData());
    const quint32 length = qFromBigEndian<quint32>(header.constData() + 4);
    if (magic != HandOffMagic || length > MaxHandOffBytes) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (socket->bytesAvailable() < HeaderBytes + length)
        return; // the rest is on its way
    socket->skip(HeaderBytes);
    const std::optional<QStringList> addresses = ParseHandOffPayload(socket->read(length));
    if (!addresses) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // One message per connection.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    QPointer<QLocalSocket> alive(socket);
    Q_EMIT AddressesArrived(*addresses);
    // The answer says the addresses are in the window.
    if (alive) {
        alive->write("1");
        alive->flush();
    }
}
