// One writer per data folder: a later start hands its addresses to the first
// and ends with 0; a lock left by a process that was killed is taken over.
// The later starts are this test's own executable, started again in a mode
// of its own.

#include "store/instanceguard.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The child: claims the folder with the addresses; "die" kills itself once
// it holds the lock, as a crash would.
int childMain(const QStringList &args)
{
    const QString dir = args.value(0);
    const bool die = args.value(1) == u"die"_s;
    TInstanceGuard guard;
    QString error;
    const TInstanceGuard::TRole role = guard.Claim(dir, args.mid(2), &error);
    if (role == TInstanceGuard::Primary && die) {
        std::puts("locked");
        std::fflush(stdout);
        std::raise(SIGKILL);
    }
    return role == TInstanceGuard::HandedOff ? 0 : 10 + int(role);
}

QProcess *startChild(QObject *parent, const QStringList &args)
{
    auto *child = new QProcess(parent);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(), QStringList{ u"--guard-child"_s } + args);
    return child;
}

} // namespace

class TestInstanceGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void laterStartHandsOverAndEnds();
    void lockOfAKilledProcessIsTakenOver();
};

void TestInstanceGuard::laterStartHandsOverAndEnds()
{
    QTemporaryDir dir;
    TInstanceGuard first;
    QSignalSpy arrived(&first, &TInstanceGuard::AddressesArrived);
    QString error;
    QCOMPARE(first.Claim(dir.path(), {}, &error), TInstanceGuard::Primary);

    QProcess *second = startChild(this, { dir.path(), u"-"_s, u"https://a.example/"_s, u"x://h/two words"_s });
    QSignalSpy finished(second, &QProcess::finished);
    QVERIFY(finished.wait(15000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(arrived.first().first().toStringList(),
             QStringList({ u"https://a.example/"_s, u"x://h/two words"_s }));
}

void TestInstanceGuard::lockOfAKilledProcessIsTakenOver()
{
    QTemporaryDir dir;
    QProcess *crashed = startChild(this, { dir.path(), u"die"_s });
    QSignalSpy finished(crashed, &QProcess::finished);
    QVERIFY(finished.wait(15000));
    QCOMPARE(crashed->readAllStandardOutput().trimmed(), QByteArray("locked"));
    QCOMPARE(crashed->exitStatus(), QProcess::CrashExit);
    QVERIFY(QFile::exists(dir.filePath(u"tree.lock"_s)));

    TInstanceGuard next;
    QString error;
    QCOMPARE(next.Claim(dir.path(), {}, &error), TInstanceGuard::Primary);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == u"--guard-child"_s)
        return childMain(args.mid(2));
    TestInstanceGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instanceguard.moc"
