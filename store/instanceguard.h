#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLockFile;

// Keeps the store to one process: the first start takes a lock in the data
// folder and listens on a local socket named after that folder; a later
// start finds the lock held, hands its addresses to the first over the socket
// and ends. A lock left by a process that died is taken over.
class TInstanceGuard : public QObject
{
    Q_OBJECT
public:
    enum TRole {
        Primary,   // this process holds the store
        HandedOff, // another process holds it and took the addresses
        Alone      // no lock could be had and no one answered: run without the store
    };

    explicit TInstanceGuard(QObject *parent = nullptr);
    ~TInstanceGuard() override;

    // Takes the lock of dataDir or hands addresses to its holder. error says
    // why for Alone.
    TRole Claim(const QString &dataDir, const QStringList &addresses, QString *error);

    // The socket name for a data folder.
    static QString ServerName(const QString &dataDir);

Q_SIGNALS:
    // A later start handed these addresses over (possibly none: it only
    // wants the window in front).
    void AddressesArrived(const QStringList &addresses);

private:
    void acceptConnection();

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
