// Site data on the real engine, against pages served on 127.0.0.1: a kept
// profile still sends a site's cookies after it is made again on its folder
// (the next start); a private one neither sees them nor keeps its own.

#include "support/enginetestmain.h"
#include "support/testhttpserver.h"
#include "web/engine/webprofile.h"
#include "web/sitedata.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr int Timeout = 20000;
constexpr QFileDevice::Permissions OwnerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions Others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
} // namespace

class TestSiteData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<TestHttpServer>();
        const QByteArray page = "<html><head><title>Page</title></head><body>page</body></html>";
        // A cookie that names its end, and one for the session only (a log-in
        // without "remember me").
        m_server->setPage(u"/login"_s, page, "text/html",
                          "Set-Cookie: kept=1; Max-Age=86400; Path=/\r\nSet-Cookie: session=1; Path=/\r\n");
        m_server->setPage(u"/private-login"_s, page, "text/html",
                          "Set-Cookie: secret=1; Max-Age=86400; Path=/\r\n");
        m_server->setPage(u"/echo"_s, page);
    }
    void cleanupTestCase() { m_server.reset(); }

    void processProfileKeepsUnderTheFolder();
    void cookiesSurviveTheNextStart();
    void privateSeesAndKeepsNothing();

private:
    // Loads the path in a page of the profile; the cookies the server got.
    QByteArray visit(QWebEngineProfile *profile, const QString &path)
    {
        QWebEnginePage page(profile);
        bool finished = false;
        connect(&page, &QWebEnginePage::loadFinished, this, [&finished] { finished = true; });
        page.load(m_server->url(path));
        if (!QTest::qWaitFor([&finished] { return finished; }, Timeout))
            return "not loaded";
        for (const QByteArray &line : m_server->lastHead(path).split('\n')) {
            if (line.toLower().startsWith("cookie:"))
                return line.mid(7).trimmed();
        }
        return {};
    }
    QString folder() const { return SiteDataFolderIn(m_dir.path()); }
    // A data folder of its own for a test. The engine may still write into
    // a profile's folder a moment after the profile is gone: all of them go
    // when the test ends.
    QString dataFolder(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpServer> m_server;
};

void TestSiteData::processProfileKeepsUnderTheFolder()
{
    // The process's profile follows the folder set before its first page.
    SetSiteDataFolder(folder());
    QWebEngineProfile *profile = VestalineProfile();
    QVERIFY(!profile->isOffTheRecord());
    QCOMPARE(profile->persistentStoragePath(), folder() + u"/storage"_s);
    QCOMPARE(profile->cachePath(), folder() + u"/cache"_s);
    QCOMPARE(profile->httpCacheType(), QWebEngineProfile::DiskHttpCache);
    QCOMPARE(profile->httpCacheMaximumSize(), SiteCacheBytes);
    QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::ForcePersistentCookies);
    for (const QString &path : QStringList{ folder(), folder() + u"/storage"_s, folder() + u"/cache"_s }) {
        const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
        QCOMPARE(permissions & OwnerOnly, OwnerOnly);
        QCOMPARE(permissions & Others, QFileDevice::Permissions());
    }
}

void TestSiteData::cookiesSurviveTheNextStart()
{
    const QString kept = SiteDataFolderIn(dataFolder(u"restart"_s));
    {
        std::unique_ptr<QWebEngineProfile> first(MakeSiteProfile(kept, nullptr));
        QVERIFY(!first->isOffTheRecord());
        QCOMPARE(visit(first.get(), u"/login"_s), QByteArray());
        QCOMPARE(visit(first.get(), u"/echo"_s), QByteArray("kept=1; session=1"));
    }
    // The next start: a new profile on the same folder.
    std::unique_ptr<QWebEngineProfile> next(MakeSiteProfile(kept, nullptr));
    QCOMPARE(visit(next.get(), u"/echo"_s), QByteArray("kept=1; session=1"));
}

void TestSiteData::privateSeesAndKeepsNothing()
{
    const QString kept = SiteDataFolderIn(dataFolder(u"private"_s));
    std::unique_ptr<QWebEngineProfile> normal(MakeSiteProfile(kept, nullptr));
    QCOMPARE(visit(normal.get(), u"/login"_s), QByteArray());
    {
        std::unique_ptr<QWebEngineProfile> priv(MakeSiteProfile(QString(), nullptr));
        QVERIFY(priv->isOffTheRecord());
        QCOMPARE(visit(priv.get(), u"/echo"_s), QByteArray());
        QCOMPARE(visit(priv.get(), u"/private-login"_s), QByteArray());
        QCOMPARE(visit(priv.get(), u"/echo"_s), QByteArray("secret=1"));
    }
    std::unique_ptr<QWebEngineProfile> nextPrivate(MakeSiteProfile(QString(), nullptr));
    QCOMPARE(visit(nextPrivate.get(), u"/echo"_s), QByteArray());
    QCOMPARE(visit(normal.get(), u"/echo"_s), QByteArray("kept=1; session=1"));
}

VL_ENGINE_TEST_MAIN(TestSiteData)
#include "tst_sitedata.moc"
