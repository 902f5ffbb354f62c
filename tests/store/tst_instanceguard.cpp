// One writer per data folder: a later start hands its addresses to the first
// and ends with 0, waiting for a first start that is slow to answer and
// sending once; one that never answers ends it with NoAnswer. A lock whose
// holder is gone is taken over at once, whatever its file says. The socket
// lives in a folder of the user's alone, refuses another user and any
// message that is not a hand-off before reading it, and goes before the lock.
// The later starts are this test's own executable, started again in a mode
// of its own.

#include "store/instanceguard.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The child: claims the folder with the addresses, waiting as long as it is
// told; "die" kills itself once it holds the lock, as a crash would.
int childMain(const QStringList &args)
{
    const QString dir = args.value(0);
    TInstanceGuard::AnswerWaitMs = args.value(1).toInt();
    const bool die = args.value(2) == u"die"_s;
    TInstanceGuard guard;
    QString error;
    const TInstanceGuard::TRole role = guard.Claim(dir, args.mid(3), &error);
    if (role == TInstanceGuard::Primary && die) {
        std::puts("locked");
        std::fflush(stdout);
        std::raise(SIGKILL);
    }
    return role == TInstanceGuard::HandedOff ? 0 : 10 + int(role);
}

// Another user's process: becomes that user, then sends a hand-off to the
// socket and says whether it was answered.
int otherUserMain(const QStringList &args)
{
    const uid_t nobody = 65534;
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
        return 3;
    QLocalSocket socket;
    socket.connectToServer(args.value(0));
    if (!socket.waitForConnected(5000))
        return 4;
    socket.write(TInstanceGuard::EncodeHandOff({ u"https://other.example/"_s }));
    socket.waitForBytesWritten(5000);
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(5000))
            return 1; // refused
    }
    return 0;
}

QProcess *startChild(QObject *parent, const QStringList &args)
{
    auto *child = new QProcess(parent);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(), QStringList{ u"--guard-child"_s } + args);
    return child;
}

int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QByteArray u32(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

constexpr quint32 Magic = 0x564c4832;

} // namespace

class TestInstanceGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void laterStartHandsOverAndEnds();
    void lockWithoutALiveHolderIsTakenOver_data();
    void lockWithoutALiveHolderIsTakenOver();
    void slowFirstStartIsWaitedFor();
    void silentHolderEndsTheLaterStart_data();
    void silentHolderEndsTheLaterStart();
    void socketLivesInAFolderOfTheUsersOwn_data();
    void socketLivesInAFolderOfTheUsersOwn();
    void malformedMessageIsRefusedBeforeItIsRead_data();
    void malformedMessageIsRefusedBeforeItIsRead();
    void messageInPiecesArrivesOnce();
    void anotherUserIsRefused();
    void socketGoesBeforeTheLock();

private:
    std::unique_ptr<QTemporaryDir> m_runtime;
};

void TestInstanceGuard::init()
{
    // A runtime folder of the test's own, which the children inherit.
    m_runtime = std::make_unique<QTemporaryDir>();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    TInstanceGuard::AnswerWaitMs = 30000;
}

void TestInstanceGuard::laterStartHandsOverAndEnds()
{
    QTemporaryDir dir;
    TInstanceGuard first;
    QSignalSpy arrived(&first, &TInstanceGuard::AddressesArrived);
    QString error;
    QCOMPARE(first.Claim(dir.path(), {}, &error), TInstanceGuard::Primary);
    first.StartAnswering();

    QProcess *second = startChild(this, { dir.path(), u"30000"_s, u"-"_s, u"https://a.example/"_s,
                                          u"x://h/two words"_s, QString() });
    QSignalSpy finished(second, &QProcess::finished);
    QVERIFY(finished.wait(15000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(arrived.first().first().toStringList(),
             QStringList({ u"https://a.example/"_s, u"x://h/two words"_s, QString() }));
}

void TestInstanceGuard::lockWithoutALiveHolderIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("content"); // of the lock file; "kill": left by a killed holder
    QTest::newRow("killed holder") << QByteArray("kill");
    // A power cut just after a start leaves it so.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbled") << QByteArray(3, '\0') + "\x7f\xff garbage\n\n";
    // The number of a live process of this very program, reused after a
    // restart: a number shows no holder alive.
    QTest::newRow("number of a live process")
            << QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                    + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8()
                    + '\n';
}

void TestInstanceGuard::lockWithoutALiveHolderIsTakenOver()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString lockPath = dir.filePath(u"tree.lock"_s);
    if (content == "kill") {
        QProcess *crashed = startChild(this, { dir.path(), u"1000"_s, u"die"_s });
        QSignalSpy finished(crashed, &QProcess::finished);
        QVERIFY(finished.wait(15000));
        QCOMPARE(crashed->readAllStandardOutput().trimmed(), QByteArray("locked"));
        QCOMPARE(crashed->exitStatus(), QProcess::CrashExit);
    } else {
        QFile file(lockPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        QVERIFY(file.setPermissions(file.permissions() | QFile::ReadOther));
    }
    QVERIFY(QFile::exists(lockPath));

    TInstanceGuard next;
    QString error;
    QCOMPARE(next.Claim(dir.path(), {}, &error), TInstanceGuard::Primary);
    // Private, and naming this process.
    QCOMPARE(modeOf(lockPath), 0600);
    QFile file(lockPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readLine().trimmed().toLongLong(), QCoreApplication::applicationPid());
}

void TestInstanceGuard::slowFirstStartIsWaitedFor()
{
    QTemporaryDir dir;
    TInstanceGuard first;
    QSignalSpy arrived(&first, &TInstanceGuard::AddressesArrived);
    QString error;
    QCOMPARE(first.Claim(dir.path(), {}, &error), TInstanceGuard::Primary);
    QProcess *second = startChild(this, { dir.path(), u"30000"_s, u"-"_s, u"https://a.example/"_s });
    QVERIFY(second->waitForStarted());
    // The first start is busy (its engine's cold start, a large store's
    // check) for longer than a few seconds, with no event loop: the later
    // start must not give up nor send again.
    QVERIFY(!second->waitForFinished(6000));
    first.StartAnswering();
    QSignalSpy finished(second, &QProcess::finished);
    QVERIFY(finished.wait(15000));
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(arrived.first().first().toStringList(), QStringList{ u"https://a.example/"_s });
    // Nor later.
    QTest::qWait(200);
    QCOMPARE(arrived.size(), 1);
}

void TestInstanceGuard::silentHolderEndsTheLaterStart_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("never answers") << true;
    QTest::newRow("holds the lock without a socket") << false;
}

void TestInstanceGuard::silentHolderEndsTheLaterStart()
{
    QFETCH(bool, listening);
    QTemporaryDir dir;
    TInstanceGuard first;
    int held = -1;
    const auto closeHeld = qScopeGuard([&held] {
        if (held >= 0)
            ::close(held);
    });
    if (listening) {
        QString error;
        QCOMPARE(first.Claim(dir.path(), {}, &error), TInstanceGuard::Primary);
    } else {
        held = ::open(QFile::encodeName(dir.filePath(u"tree.lock"_s)).constData(), O_RDWR | O_CREAT, 0600);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
    }
    QProcess *second = startChild(this, { dir.path(), u"1500"_s, u"-"_s, u"https://a.example/"_s });
    // This process reads nothing meanwhile.
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 10 + int(TInstanceGuard::NoAnswer));
}

void TestInstanceGuard::socketLivesInAFolderOfTheUsersOwn_data()
{
    QTest::addColumn<int>("runtimeMode"); // of XDG_RUNTIME_DIR; 0: unset
    QTest::addColumn<bool>("inRuntime");
    QTest::newRow("private runtime folder") << 0700 << true;
    QTest::newRow("runtime folder others may enter") << 0755 << false;
    QTest::newRow("no runtime folder") << 0 << false;
}

void TestInstanceGuard::socketLivesInAFolderOfTheUsersOwn()
{
    QFETCH(int, runtimeMode);
    QFETCH(bool, inRuntime);
    if (runtimeMode)
        QCOMPARE(::chmod(QFile::encodeName(m_runtime->path()).constData(), mode_t(runtimeMode)), 0);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    QTemporaryDir dir;
    TInstanceGuard first;
    QString error;
    QCOMPARE(first.Claim(dir.path(), {}, &error), TInstanceGuard::Primary);
    const QString name = TInstanceGuard::ServerName(dir.path());
    QVERIFY2(QFileInfo(name).isAbsolute(), qPrintable(name));
    QVERIFY(QFileInfo::exists(name));
    const QString folder = QFileInfo(name).path();
    QCOMPARE(folder == m_runtime->path(), inRuntime);
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(int(st.st_mode & 0777), 0700);
}

void TestInstanceGuard::malformedMessageIsRefusedBeforeItIsRead_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("another magic") << u32(0x12345678) + u32(0);
    // Eight bytes that a reader trusting the count would make 100 GB of.
    QTest::newRow("list count as the header") << u32(0x564c4831) + u32(0x7fffffff);
    QTest::newRow("length beyond the limit") << u32(Magic) + u32(0xffffffff);
    QTest::newRow("count beyond the bytes") << u32(Magic) + u32(4) + u32(1000000);
    QTest::newRow("address beyond the bytes") << u32(Magic) + u32(9) + u32(1) + u32(1000) + "x";
    QTest::newRow("bytes after the list") << u32(Magic) + u32(8) + u32(0) + "junk";
}

void TestInstanceGuard::malformedMessageIsRefusedBeforeItIsRead()
{
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    TInstanceGuard first;
    QSignalSpy arrived(&first, &TInstanceGuard::AddressesArrived);
    QString error;
    QCOMPARE(first.Claim(dir.path(), {}, &error), TInstanceGuard::Primary);
    first.StartAnswering();

    QLocalSocket socket;
    socket.connectToServer(TInstanceGuard::ServerName(dir.path()));
    QVERIFY(socket.waitForConnected(5000));
    socket.write(message);
    socket.flush();
    // Dropped, unanswered, nothing made of it.
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 10000);
    QCOMPARE(socket.readAll(), QByteArray());
    QCOMPARE(arrived.size(), 0);

    // The first start goes on answering.
    QLocalSocket good;
    good.connectToServer(TInstanceGuard::ServerName(dir.path()));
    QVERIFY(good.waitForConnected(5000));
    good.write(TInstanceGuard::EncodeHandOff({ u"https://a.example/"_s }));
    QTRY_COMPARE_WITH_TIMEOUT(good.bytesAvailable(), 1, 10000);
    QCOMPARE(good.readAll(), QByteArray("1"));
    QCOMPARE(arrived.size(), 1);
}

void TestInstanceGuard::messageInPiecesArrivesOnce()
{
    QTemporaryDir dir;
    TInstanceGuard first;
    QSignalSpy arrived(&first, &TInstanceGuard::AddressesArrived);
    QString error;
    QCOMPARE(first.Claim(dir.path(), {}, &error), TInstanceGuard::Primary);
    first.StartAnswering();

    const QStringList addresses{ u"https://a.example/ä"_s, QString(), u"https://b.example/"_s };
    const QByteArray message = TInstanceGuard::EncodeHandOff(addresses);
    QLocalSocket socket;
    socket.connectToServer(TInstanceGuard::ServerName(dir.path()));
    QVERIFY(socket.waitForConnected(5000));
    for (char byte : message) {
        socket.write(&byte, 1);
        socket.flush();
        QTest::qWait(1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(socket.bytesAvailable(), 1, 10000);
    QCOMPARE(socket.readAll(), QByteArray("1"));
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(arrived.first().first().toStringList(), addresses);
}

void TestInstanceGuard::anotherUserIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("becoming another user needs root");
    QTemporaryDir dir;
    TInstanceGuard first;
    QSignalSpy arrived(&first, &TInstanceGuard::AddressesArrived);
    QString error;
    QCOMPARE(first.Claim(dir.path(), {}, &error), TInstanceGuard::Primary);
    first.StartAnswering();
    // Open the way on the file system, as a careless folder would: only the
    // check of the peer is left.
    const QString name = TInstanceGuard::ServerName(dir.path());
    QCOMPARE(::chmod(QFile::encodeName(m_runtime->path()).constData(), 0711), 0);
    QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0777), 0);

    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    other.start(QCoreApplication::applicationFilePath(), { u"--other-user"_s, name });
    QVERIFY(other.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(other.state(), QProcess::NotRunning, 15000);
    QCOMPARE(other.exitCode(), 1);
    QCOMPARE(arrived.size(), 0);
}

void TestInstanceGuard::socketGoesBeforeTheLock()
{
    QTemporaryDir dir;
    auto *first = new TInstanceGuard;
    QString error;
    QCOMPARE(first->Claim(dir.path(), {}, &error), TInstanceGuard::Primary);
    // A start that takes the lock the moment it is free: when nothing of
    // the first is left but QObject's own teardown.
    TInstanceGuard next;
    TInstanceGuard::TRole role = TInstanceGuard::Alone;
    connect(first, &QObject::destroyed, this, [&] { role = next.Claim(dir.path(), {}, &error); });
    delete first;
    QCOMPARE(role, TInstanceGuard::Primary);
    next.StartAnswering();
    // Its socket is there, and answers.
    QSignalSpy arrived(&next, &TInstanceGuard::AddressesArrived);
    QLocalSocket socket;
    socket.connectToServer(TInstanceGuard::ServerName(dir.path()));
    QVERIFY(socket.waitForConnected(5000));
    socket.write(TInstanceGuard::EncodeHandOff({}));
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), 1, 10000);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == u"--guard-child"_s)
        return childMain(args.mid(2));
    if (args.value(1) == u"--other-user"_s)
        return otherUserMain(args.mid(2));
    TestInstanceGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instanceguard.moc"
