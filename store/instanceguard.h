#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// Keeps the store to one process: the first start takes the lock of the data
// folder (tree.lock) and listens on a local socket named after that folder; a
// later start finds the lock held, hands its addresses to the first over the
// socket, waits for its answer and ends.
//
// The lock is held by the operating system for as long as its process lives
// (flock on Unix), so a lock file left by a process that died, empty or
// garbled by a power cut, is taken over at once, whatever it says (the pid it
// holds is for messages only); elsewhere a QLockFile. The socket lives in a
// folder only this user may enter (XDG_RUNTIME_DIR, else "vestaline-<uid>"
// in the temporary folder; one of another owner or open to others is
// refused), and each end accepts only a peer of the same user
// (SO_PEERCRED, getpeereid).
//
// A hand-off is one message over one connection, at most 4 MiB: its header
// is checked as soon as it has arrived, its payload once it is whole, and a
// message that fails either drops the connection.
// The answer ("1") is written after AddressesArrived has returned, so it
// means the addresses are in the window.
class TInstanceGuard : public QObject
{
    Q_OBJECT
public:
    enum TRole {
        Primary,   // this process holds the store
        HandedOff, // another process holds it and took the addresses
        Alone,     // the lock cannot be made here: run without the store
        NoAnswer   // another process holds it and did not answer in time
    };

    // How long a later start waits for the first one's answer: its engine's
    // cold start and the check of a large store come before it. Tests
    // shorten it.
    static int AnswerWaitMs;

    explicit TInstanceGuard(QObject *parent = nullptr);
    // Removes the socket, then gives up the lock, so that no later holder's
    // socket is ever removed.
    ~TInstanceGuard() override;
    // Removes the socket and drops unanswered connections while the lock
    // stays held: later starts wait for the lock from now on. For the end of
    // the process, whose event loop the socket needs: the lock may be given
    // up after the application object is gone.
    void StopAnswering();

    // Takes the lock of dataDir or hands addresses to its holder. error says
    // why for Alone and NoAnswer. Held by another process, the addresses are
    // sent, and sent again only when no one listens or a connection ends
    // unanswered (its holder is ending and the lock may come free), until
    // AnswerWaitMs is over. A Primary listens at once, so that later
    // starts can connect while this one is still starting, but reads no
    // message before StartAnswering.
    TRole Claim(const QString &dataDir, const QStringList &addresses, QString *error);

    // From now on, each later start's addresses are read, signalled, and
    // answered after the signal returns: call it once the receiver is
    // connected.
    void StartAnswering();

    // The socket for a data folder: a path in a folder of this user's alone
    // on Unix (empty when there is none), a pipe name elsewhere.
    static QString ServerName(const QString &dataDir);

    // A hand-off message: magic, payload length and payload, the payload a
    // count and that many length-prefixed UTF-8 strings, all big-endian.
    static QByteArray EncodeHandOff(const QStringList &addresses);
    // The addresses of a payload, or nothing when it is not one: every count
    // and length is checked against the bytes before anything is made of it.
    static std::optional<QStringList> ParseHandOffPayload(QByteArrayView payload);

Q_SIGNALS:
    // A later start handed these addresses over (possibly none: it only
    // wants the window in front).
    void AddressesArrived(const QStringList &addresses);

private:
    class TLock;

    void acceptConnections();
    void readMessage(QLocalSocket *socket);

    std::unique_ptr<TLock> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_answering = false;
};
