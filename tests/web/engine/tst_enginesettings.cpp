// The engine's side of the settings, on the real engine against pages served
// on 127.0.0.1: a misspelt word in a text field gets the page menu's
// suggestions, and picking one replaces it; clearing the site data of the
// kept profile takes its cookies at once and its sites' stores at the next
// start of its folder.

#include "support/enginetestmain.h"
#include "support/testhttpserver.h"
#include "web/engine/enginesettingsimpl.h"
#include "web/engine/webprofile.h"
#include "web/enginesettings.h"
#include "web/sitedata.h"
#include "web/spelllanguage.h"

#include <QDir>
#include <QLocale>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr int Timeout = 20000;
const QString NextStartNote = u"Cached files and stored site data are cleared at the next start."_s;

// Runs the script in the page; its result, or "<no answer>".
QVariant runScript(QWebEnginePage *page, const QString &script)
{
    QVariant result = u"<no answer>"_s;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done; }, Timeout);
    return result;
}

// Why the last load of a page failed, for the test's messages.
QString lastLoadError;

bool load(QWebEnginePage *page, const QUrl &url)
{
    bool finished = false;
    bool ok = false;
    QObject::connect(page, &QWebEnginePage::loadingChanged, page, [&](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            lastLoadError = u"%1 %2"_s.arg(info.errorCode()).arg(info.errorString());
    });
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [&](bool success) {
        finished = true;
        ok = success;
    });
    lastLoadError = u"timed out"_s;
    page->load(url);
    return QTest::qWaitFor([&] { return finished; }, Timeout) && ok;
}
} // namespace

class TestEngineSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_server.reset(); }

    void spellCheckingOnByDefault_data();
    void spellCheckingOnByDefault();
    void spellingSuggestions_data();
    void spellingSuggestions();
    void clearSiteDataTakesCookies();
    void clearSiteDataTakesStoresAtNextStart();

private:
    // The cookies the server got with a load of the path in a page of the
    // profile.
    QByteArray visit(QWebEngineProfile *profile, const QString &path)
    {
        QWebEnginePage page(profile);
        if (!load(&page, m_server->url(path)))
            return "not loaded: " + lastLoadError.toUtf8();
        for (const QByteArray &line : m_server->lastHead(path).split('\n')) {
            if (line.toLower().startsWith("cookie:"))
                return line.mid(7).trimmed();
        }
        return {};
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpServer> m_server;
};

void TestEngineSettings::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // The dictionaries the build made beside the program (the tests live a
    // folder below it), unless the environment names others; before the
    // engine starts.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DICTIONARIES_PATH"))
        qputenv("QTWEBENGINE_DICTIONARIES_PATH",
                QDir(QCoreApplication::applicationDirPath() + u"/../qtwebengine_dictionaries"_s)
                        .absolutePath()
                        .toLocal8Bit());
    SetSiteDataFolder(SiteDataFolderIn(m_dir.filePath(u"process"_s)));
    InstallEngineSettings();

    m_server = std::make_unique<TestHttpServer>();
    const QByteArray page = "<html><head><title>Page</title></head><body>page</body></html>";
    m_server->setPage(u"/login"_s, page, "text/html", "Set-Cookie: kept=1; Max-Age=86400; Path=/\r\n");
    m_server->setPage(u"/echo"_s, page);
    // A large monospace field at the page's top left: its first word lies
    // under (20, 20).
    m_server->setPage(u"/field"_s,
                      "<html><body style='margin:0'><textarea id='t' spellcheck='true' style='position:absolute;"
                      "left:0;top:0;width:600px;height:200px;margin:0;border:0;padding:0;font:32px monospace'>"
                      "</textarea></body></html>");
}

void TestEngineSettings::spellCheckingOnByDefault_data()
{
    QTest::addColumn<bool>("kept");
    QTest::newRow("kept") << true;
    QTest::newRow("private") << false;
}

void TestEngineSettings::spellCheckingOnByDefault()
{
    // Before the user chose any language.
    QFETCH(bool, kept);
    const QString language = DefaultSpellLanguage(QLocale::system().name(), AvailableSpellLanguages());
    if (language.isEmpty())
        QSKIP(qPrintable(u"No dictionary in \"%1\""_s.arg(DictionaryFolder())));
    std::unique_ptr<QWebEngineProfile> profile(
            MakeSiteProfile(kept ? SiteDataFolderIn(m_dir.filePath(u"default"_s)) : QString(), nullptr));
    QCOMPARE(profile->isOffTheRecord(), !kept);
    QVERIFY(profile->isSpellCheckEnabled());
    QCOMPARE(profile->spellCheckLanguages(), QStringList{ language });
}

void TestEngineSettings::spellingSuggestions_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("pick");
    QTest::newRow("suggestions") << u"speling"_s << u"spelling"_s;
    QTest::newRow("none") << u"qxzqjvkwq"_s << QString();
}

void TestEngineSettings::spellingSuggestions()
{
    QFETCH(QString, word);
    QFETCH(QString, pick);
    if (!AvailableSpellLanguages().contains(u"en-US"_s))
        QSKIP(qPrintable(u"No US English dictionary in \"%1\": the build converts one when "
                         "qt6-webengine-dev-tools and hunspell-en-us are installed at configure time"_s.arg(
                                 DictionaryFolder())));
    TEngineSettings::SetSpellLanguages({ u"en-US"_s, u"xx-XX"_s });
    QCOMPARE(VestalineProfile()->spellCheckLanguages(), QStringList{ u"en-US"_s });
    QVERIFY(VestalineProfile()->isSpellCheckEnabled());

    TRestrictedWebBrowser control;
    control.setGeometry(100, 80, 640, 480);
    control.show();
    QWebEnginePage *page = control.page();
    QVERIFY(load(page, m_server->url(u"/field"_s)));
    QCOMPARE(runScript(page, u"var t = document.getElementById('t'); t.value = '%1 is here'; t.focus(); "
                             "t.setSelectionRange(0, 0); t.value"_s.arg(word)),
             QVariant(word + u" is here"_s));

    // A right click on the word, again until the engine has checked the
    // field and marks the word.
    QWidget *input = control.view()->focusProxy();
    const QPoint at(20, 20);
    QMenu *menu = nullptr;
    auto misspelt = [&] {
        const QWebEngineContextMenuRequest *request = control.view()->lastContextMenuRequest();
        return request && request->misspelledWord() == word;
    };
    for (int attempt = 0; attempt < 20 && !(menu && misspelt()); ++attempt) {
        if (menu)
            menu->close();
        menu = nullptr;
        QTest::mouseMove(input, at);
        QTest::mouseClick(input, Qt::RightButton, {}, at);
        (void)QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }, 2000);
    }
    QVERIFY(menu);
    QVERIFY(misspelt());
    const QStringList suggestions = control.view()->lastContextMenuRequest()->spellCheckerSuggestions();
    const QList<QAction *> actions = menu->actions();
    QVERIFY(actions.size() > 2);
    // The rest of the menu follows as it was: the field's commands.
    QVERIFY(actions.contains(page->action(QWebEnginePage::Paste)));

    if (pick.isEmpty()) {
        QCOMPARE(suggestions, QStringList());
        QCOMPARE(actions.at(0)->text(), u"No suggestions"_s);
        QVERIFY(!actions.at(0)->isEnabled());
        QVERIFY(actions.at(1)->isSeparator());
        menu->close();
        return;
    }
    QVERIFY2(suggestions.contains(pick), qPrintable(suggestions.join(u", "_s)));
    // The suggestions first, each once, then a separator.
    const qsizetype separator =
            std::find_if(actions.begin(), actions.end(), [](QAction *a) { return a->isSeparator(); })
            - actions.begin();
    QVERIFY(separator > 0);
    QStringList listed;
    for (qsizetype i = 0; i < separator; ++i)
        listed << actions.at(i)->text();
    QCOMPARE(listed, suggestions.mid(0, separator));
    QVERIFY(listed.contains(pick));
    for (const QString &text : listed + QStringList{ u"No suggestions"_s }) {
        QCOMPARE(std::count_if(actions.begin(), actions.end(), [&](QAction *a) { return a->text() == text; }),
                 text == u"No suggestions"_s ? 0 : 1);
    }
    QAction *replace = actions.at(listed.indexOf(pick));
    menu->close();
    replace->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(runScript(page, u"document.getElementById('t').value"_s),
                              QVariant(pick + u" is here"_s), Timeout);
}

void TestEngineSettings::clearSiteDataTakesCookies()
{
    QWebEngineProfile *profile = VestalineProfile();
    QVERIFY(!profile->isOffTheRecord());
    QCOMPARE(visit(profile, u"/login"_s), QByteArray());
    QCOMPARE(visit(profile, u"/echo"_s), QByteArray("kept=1"));

    QString note = u"<not called>"_s;
    TEngineSettings::ClearSiteData([&note](const QString &text) { note = text; });
    QTRY_COMPARE_WITH_TIMEOUT(note, NextStartNote, Timeout);
    QCOMPARE(visit(profile, u"/echo"_s), QByteArray());
}

void TestEngineSettings::clearSiteDataTakesStoresAtNextStart()
{
    const QString folder = SiteDataFolderIn(m_dir.filePath(u"restart"_s));
    const QString read = u"String(localStorage.getItem('kept'))"_s;
    {
        std::unique_ptr<QWebEngineProfile> first(MakeSiteProfile(folder, nullptr));
        QWebEnginePage page(first.get());
        QVERIFY(load(&page, m_server->url(u"/echo"_s)));
        QCOMPARE(runScript(&page, u"localStorage.setItem('kept', 'yes'); "_s + read), QVariant(u"yes"_s));
        QString note = u"<not called>"_s;
        ClearProfileSiteData(first.get(), folder, [&note](const QString &text) { note = text; });
        QTRY_COMPARE_WITH_TIMEOUT(note, NextStartNote, Timeout);
        // Until the next start the page keeps what it stored.
        QCOMPARE(runScript(&page, read), QVariant(u"yes"_s));
    }
    // The next start: a new profile on the same folder.
    std::unique_ptr<QWebEngineProfile> next(MakeSiteProfile(folder, nullptr));
    QWebEnginePage page(next.get());
    QVERIFY(load(&page, m_server->url(u"/echo"_s)));
    QCOMPARE(runScript(&page, read), QVariant(u"null"_s));
}

VL_ENGINE_TEST_MAIN(TestEngineSettings)
#include "tst_enginesettings.moc"
