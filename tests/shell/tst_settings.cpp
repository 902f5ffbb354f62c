// The settings file and the settings dialog: what is written reads back the
// same, a damaged file gives the defaults and stays as it was until the user
// saves, and the dialog puts what the user changes into effect at once.

#include "shell/commandline.h"
#include "shell/instancekeeper.h"
#include "shell/mainwin.h"
#include "shell/settings.h"
#include "shell/settingsdialog.h"
#include "shell/startpage.h"
#include "support/dialoganswers.h"
#include "support/windowfixture.h"
#include "support/windowprobe.h"
#include "web/enginesettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as empty here, just like an empty one, so callers compare the
// result with content they know was written.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was accepted. It does not make the parent folder,
// so that has to exist before the call.
bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// The values are awkward on purpose for a text file: an address with ?, = and &, letters outside
// ASCII, a space in a path and a list of two. Tests that damage one entry of the written file also
// compare the rest with this record.
TSettings changedSettings()
{
    TSettings s;
    s.startPage = u"https://example.org/start?a=1&b=ü"_s;
    s.searchTemplate = u"https://www.startpage.com/do/search?q=%s"_s;
    s.liveInstances = 11;
    s.downloadFolder = u"/tmp/Down loads/ä"_s;
    s.askWhereToSave = false;
    s.keepPageTexts = false;
    s.spellCheck = true;
    s.spellLanguages = { u"de-DE"_s, u"en-GB"_s };
    return s;
}

} // namespace

// Settings end up in static members of the program's classes as well as in a file, so state would
// leak from one test to the next. init and cleanup therefore both apply the defaults around each
// test row, and each row gets a folder of its own. A slot ending in _data supplies the rows for
// the slot of the same name.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void roundTrip();
    void damagedFile_data();
    void damagedFile();
    void valuesThatMakeNoSense_data();
    void valuesThatMakeNoSense();
    void spellLanguages_data();
    void spellLanguages();
    void dialogChangesTheProgram();
    void dialogRefuses_data();
    void dialogRefuses();
    void commandLineWinsForItsStart();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lies in a config folder that init does not create, so a test that writes with writeAll has
    // to make it first, while roundTrip leaves that to WriteSettings.
    QString m_path;
    TWindowFixture m_windows;
};

void TestSettings::init()
{
    // Sends the locations QStandardPaths hands out to test folders, so that the user's own files
    // stay out of it.
    QStandardPaths::setTestModeEnabled(true);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(u"config/settings.ini"_s);
    TWindowFixture::UseFakeControl();
    ApplySettings(TSettings());
    // A fixed list makes the results independent of the dictionaries installed on the machine.
    TEngineSettings::SpellLanguages = [] { return QStringList{ u"de-DE"_s, u"en-GB"_s, u"en-US"_s }; };
}

// Runs after a failed check too, when the test function has returned early, so hooks a test
// installs are undone here and not at that test's end.
void TestSettings::cleanup()
{
    m_windows.Close();
    TEngineSettings::SpellLanguages = nullptr;
    // The dialog test's hook writes to a local variable that is gone by now. It has to be cleared
    // before settings are applied again, or a call to it would write to dead memory.
    TEngineSettings::SetSpellLanguages = nullptr;
    ApplySettings(TSettings());
    OpenDialogsAsTheProgramDoes();
}

void TestSettings::roundTrip()
{
    // Nothing there: the defaults, quietly.
    TSettingsRead read = ReadSettings(m_path);
    QCOMPARE(read.settings, TSettings());
    QVERIFY(read.problem.isEmpty());
    // Spelled out because the comparison with TSettings() above would pass whatever the default
    // was.
    QCOMPARE(read.settings.searchTemplate, u"https://duckduckgo.com/?q=%s"_s);

    const TSettings s = changedSettings();
    QCOMPARE(WriteSettings(m_path, s), QString());
    read = ReadSettings(m_path);
    QVERIFY2(read.problem.isEmpty(), qPrintable(read.problem));
    QCOMPARE(read.settings, s);
    // Masks out all but two bits: neither the group nor others may read the file. The remaining
    // permissions are not checked.
    QCOMPARE(QFile::permissions(m_path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QVERIFY(!QFile::exists(m_path + u".new"_s));

    // One spelling language reads back as one.
    TSettings one = s;
    // The record above has two languages; a list of one has no separator in it and could come back
    // as something else.
    one.spellLanguages = { u"en-US"_s };
    QCOMPARE(WriteSettings(m_path, one), QString());
    QCOMPARE(ReadSettings(m_path).settings, one);
}

void TestSettings::damagedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("folder");
    QTest::newRow("unclosed section") << QByteArray("[General\nliveInstances=3\n") << false;
    // The length is given because the data holds zero bytes. Without it the array would end at the
    // first of them, after 8 of the 16 bytes.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << false;
    QTest::newRow("a line that is no setting") << QByteArray("[General]\nliveInstances=3\nrm -rf\n") << false;
    // In UTF-8 the byte E9 opens a sequence of three, but a newline follows it, so the text cannot
    // be decoded.
    QTest::newRow("not UTF-8") << QByteArray("[General]\nstartPage=http://h/caf\xe9\n") << false;
    // One section and one key with a value, 70013 bytes in all, so it is the size and not the form
    // that sets this row apart.
    QTest::newRow("too large") << (QByteArray("[General]\n") + QByteArray(70000, 'x') + "=1\n") << false;
    QTest::newRow("a folder in its place") << QByteArray() << true;
}

void TestSettings::damagedFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, folder);
    QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    if (folder)
        QVERIFY(QDir().mkpath(m_path));
    else
        QVERIFY(writeAll(m_path, content));

    // The problem text has to name the file and say that defaults are in use, while the settings
    // themselves are complete and usable.
    const TSettingsRead read = ReadSettings(m_path);
    QCOMPARE(read.settings, TSettings());
    QVERIFY(read.problem.contains(QDir::toNativeSeparators(m_path)));
    QVERIFY(read.problem.contains(u"default settings"_s));
    // Left as it was: reading never writes.
    if (!folder) {
        QCOMPARE(readAll(m_path), content);
        // Saving takes its place with a whole file.
        QCOMPARE(WriteSettings(m_path, changedSettings()), QString());
        const TSettingsRead again = ReadSettings(m_path);
        QVERIFY2(again.problem.isEmpty(), qPrintable(again.problem));
        QCOMPARE(again.settings, changedSettings());
    } else {
        // WriteSettings returns an empty string on success and a message otherwise. A folder
        // cannot be replaced by the file, so a message is due and the folder must survive.
        QVERIFY(!WriteSettings(m_path, changedSettings()).isEmpty());
        QVERIFY(QFileInfo(m_path).isDir());
    }
}

// The key of each row needs a branch in valuesThatMakeNoSense; without one the expected record
// would keep the changed value and the comparison would fail.
void TestSettings::valuesThatMakeNoSense_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("key");
    QTest::newRow("live: words") << QByteArray("liveInstances=many") << u"liveInstances"_s;
    QTest::newRow("live: zero") << QByteArray("liveInstances=0") << u"liveInstances"_s;
    QTest::newRow("live: too many") << QByteArray("liveInstances=100000") << u"liveInstances"_s;
    // This template does contain %s, so only its scheme can be the reason to refuse it. The next
    // row is the reverse: a good scheme without %s.
    QTest::newRow("search: a script") << QByteArray("searchTemplate=javascript:alert(%s)") << u"searchTemplate"_s;
    QTest::newRow("search: no place for the words") << QByteArray("searchTemplate=https://h/?q=") << u"searchTemplate"_s;
    QTest::newRow("start page: a script") << QByteArray("startPage=javascript:alert(1)") << u"startPage"_s;
    QTest::newRow("download folder: relative") << QByteArray("downloadFolder=../x") << u"downloadFolder"_s;
    QTest::newRow("ask: neither") << QByteArray("askWhereToSave=maybe") << u"askWhereToSave"_s;
    // One bad entry costs the whole list: en-US is fine by itself, yet the setting is expected to
    // fall back to its default.
    QTest::newRow("spelling: not a language") << QByteArray("spellLanguages=en-US, ../../x") << u"spellLanguages"_s;
}

// A value that makes no sense gives that setting's default; the others are
// read as they are.
void TestSettings::valuesThatMakeNoSense()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, key);
    QCOMPARE(WriteSettings(m_path, changedSettings()), QString());
    QByteArray content = readAll(m_path);
    const QByteArray name = key.toLatin1() + '=';
    // The leading newline makes only a whole key at the start of a line match, and the 1 added
    // steps past it. In "[General]\nliveInstances=11" the newline is at 9, so at is 10. A key that
    // is not found gives -1 + 1 = 0, which the next check catches.
    const qsizetype at = content.indexOf(QByteArray("\n" + name)) + 1;
    QVERIFY(at > 0);
    // Replaces the line up to its newline but not the newline itself, so the following entry stays
    // intact: liveInstances=11 becomes liveInstances=many.
    content.replace(at, content.indexOf('\n', at) - at, line);
    QVERIFY(writeAll(m_path, content));

    const TSettingsRead read = ReadSettings(m_path);
    QVERIFY(read.problem.contains(key));
    TSettings expected = changedSettings();
    const TSettings defaults;
    if (key == "liveInstances"_L1)
        expected.liveInstances = defaults.liveInstances;
    else if (key == "searchTemplate"_L1)
        expected.searchTemplate = defaults.searchTemplate;
    else if (key == "startPage"_L1)
        expected.startPage = defaults.startPage;
    else if (key == "downloadFolder"_L1)
        expected.downloadFolder = defaults.downloadFolder;
    else if (key == "askWhereToSave"_L1)
        expected.askWhereToSave = defaults.askWhereToSave;
    else if (key == "spellLanguages"_L1)
        expected.spellLanguages = defaults.spellLanguages;
    QCOMPARE(read.settings, expected);
    QCOMPARE(readAll(m_path), content);
}

void TestSettings::spellLanguages_data()
{
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("languages");
    const QStringList all{ u"de-DE"_s, u"en-GB"_s, u"en-US"_s };
    // With nothing named, the locale decides. It is written en_GB with an underscore, while the
    // dictionary is en-GB with a hyphen, so the two forms have to be matched.
    QTest::newRow("own language") << QStringList() << true << all << u"en_GB"_s << QStringList{ u"en-GB"_s };
    // xx-YY has no dictionary and drops out. The others keep the order in which they were named,
    // en-US first, not the order of the available list.
    QTest::newRow("named ones that exist") << QStringList{ u"en-US"_s, u"xx-YY"_s, u"de-DE"_s } << true << all
                                           << u"en_GB"_s << QStringList{ u"en-US"_s, u"de-DE"_s };
    // Once xx-YY is dropped nothing is left, and the result is the same as with no language named:
    // the locale's en-GB.
    QTest::newRow("named ones gone") << QStringList{ u"xx-YY"_s } << true << all << u"en_GB"_s << QStringList{ u"en-GB"_s };
    QTest::newRow("off") << QStringList{ u"en-US"_s } << false << all << u"en_US"_s << QStringList();
    QTest::newRow("no dictionaries") << QStringList() << true << QStringList() << u"en_US"_s << QStringList();
}

void TestSettings::spellLanguages()
{
    QFETCH(QStringList, named);
    QFETCH(bool, on);
    QFETCH(QStringList, available);
    QFETCH(QString, locale);
    QFETCH(QStringList, languages);
    TSettings s;
    s.spellCheck = on;
    s.spellLanguages = named;
    QCOMPARE(SpellLanguagesFor(s, available, locale), languages);
}

// The user opens the dialog with Ctrl+, picks another search and another
// number of live instances and presses OK: the file holds them, and the
// window uses them at once.
void TestSettings::dialogChangesTheProgram()
{
    QStringList spellApplied;
    TEngineSettings::SetSpellLanguages = [&spellApplied](const QStringList &languages) { spellApplied = languages; };
    TMainWin *window = m_windows.Open();
    // The dialog is opened by the window's own action, which takes no path, so this test works on
    // the program's settings path and not on m_path. A file left there by an earlier run is
    // removed first, and the guard removes this one even if a check fails.
    const QString path = SettingsPath();
    QFile::remove(path);
    const auto removeFile = qScopeGuard([path] { QFile::remove(path); });
    int shown = 0;
    // The user's answer, as the dialog opens: OK closes it.
    TMainWin::OpenDialog = [&](QDialog *dialog) {
        ++shown;
        auto *google = Probe::Child<QComboBox>(dialog, u"cbSearchEngine"_s);
        google->setCurrentIndex(google->findText(u"Google"_s));
        Probe::Child<QSpinBox>(dialog, u"spnLiveInstances"_s)->setValue(3);
        Probe::Child<QLineEdit>(dialog, u"edtStartPage"_s)->setText(u"http://127.0.0.1:1/start.html"_s);
        Probe::Child<QCheckBox>(dialog, u"chkAskWhereToSave"_s)->setChecked(false);
        Probe::Child<QCheckBox>(dialog, u"chkKeepPageTexts"_s)->setChecked(false);
        auto *languages = Probe::Child<QListWidget>(dialog, u"lstSpellLanguages"_s);
        // de-DE comes first in the list that init supplies; the check on the file further down
        // relies on this item being it.
        languages->item(0)->setCheckState(Qt::Checked);
        Probe::Child<QDialogButtonBox>(dialog, u"buttonBox"_s)
                ->button(QDialogButtonBox::Ok)
                ->click();
    };
    // The handler above runs inside this call, so it has to be installed before, and the dialog
    // has been answered by the time the count is read.
    Probe::Trigger(window, u"aSettings"_s);
    QCOMPARE(shown, 1);
    QCOMPARE(Probe::Action(window, u"aSettings"_s)->shortcut(), QKeySequence(u"Ctrl+,"_s));

    const TSettingsRead read = ReadSettings(path);
    QVERIFY(read.problem.isEmpty());
    QCOMPARE(read.settings.searchTemplate, u"https://www.google.com/search?q=%s"_s);
    QCOMPARE(read.settings.liveInstances, 3);
    QCOMPARE(read.settings.askWhereToSave, false);
    QCOMPARE(read.settings.keepPageTexts, false);
    // Asks only that de-DE is among them, as the dialog may have had other languages checked. The
    // next line then holds the engine to exactly the list in the file.
    QVERIFY(read.settings.spellLanguages.contains(u"de-DE"_s));
    QCOMPARE(spellApplied, read.settings.spellLanguages);

    QCOMPARE(TMainWin::SearchTemplate, u"https://www.google.com/search?q=%s"_s);
    // The open window has to follow the change as well as the default budget, which is checked
    // separately on the next line.
    QCOMPARE(window->Keeper()->LiveBudget(), 3);
    QCOMPARE(TInstanceKeeper::DefaultLiveBudget, 3);
    QCOMPARE(TDownloadPolicy::Ask, false);
    QVERIFY(!TMainWin::KeepPageTexts);
    QCOMPARE(StartPageAddress(), u"http://127.0.0.1:1/start.html"_s);
}

void TestSettings::dialogRefuses_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::newRow("a search address without %s") << u"edtSearchTemplate"_s << u"https://h/?q="_s;
    QTest::newRow("a search address that is a script") << u"edtSearchTemplate"_s << u"javascript:alert('%s')"_s;
    QTest::newRow("a start page that is a script") << u"edtStartPage"_s << u"javascript:alert(1)"_s;
}

// A value that cannot be used keeps the dialog open, says why, and writes
// nothing.
void TestSettings::dialogRefuses()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    // Gives the file real content first. Otherwise a missing file would read as empty both before
    // and after, and the comparison would say less.
    QCOMPARE(WriteSettings(m_path, TSettings()), QString());
    const QByteArray before = readAll(m_path);
    TSettingsDialog dialog(m_path, true);
    auto *engines = Probe::Child<QComboBox>(&dialog, u"cbSearchEngine"_s);
    // The choice is made before the text is set, so that a change of engine cannot overwrite the
    // template under test.
    engines->setCurrentIndex(engines->count() - 1);
    Probe::Child<QLineEdit>(&dialog, control)->setText(text);
    dialog.accept();
    // A dialog's result starts out as Rejected, so this shows that accept() returned without
    // closing it as accepted.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The dialog is never shown, so isVisible() would be false for any label in it. isHidden()
    // tells whether the label itself is hidden.
    QVERIFY(!Probe::Child<QLabel>(&dialog, u"lblProblem"_s)->isHidden());
    QCOMPARE(readAll(m_path), before);
    QCOMPARE(TMainWin::SearchTemplate, TSettings().searchTemplate);
}

// Start-up reads the settings before the command line, whose options win for
// that start and change nothing in the file.
void TestSettings::commandLineWinsForItsStart()
{
    TSettings s;
    s.liveInstances = 10;
    s.searchTemplate = u"https://www.bing.com/search?q=%s"_s;
    // Applied before the window is opened, as at start-up, so that its keeper begins with 10 and
    // the command line then has something to override.
    ApplySettings(s);
    TMainWin *window = m_windows.Open();
    QCOMPARE(window->Keeper()->LiveBudget(), 10);
    ApplyCommandLine(*window, { u"/live:3"_s, u"/search:https://h/?q=%s"_s });
    QCOMPARE(window->Keeper()->LiveBudget(), 3);
    QCOMPARE(TMainWin::SearchTemplate, u"https://h/?q=%s"_s);

    // The dialog shows the file's settings, and OK without a change leaves
    // the start's own as they are.
    QCOMPARE(WriteSettings(m_path, s), QString());
    TSettingsDialog dialog(m_path, false, window);
    QCOMPARE(Probe::Child<QSpinBox>(&dialog, u"spnLiveInstances"_s)->value(), 10);
    QVERIFY(!Probe::Child<QPushButton>(&dialog, u"btnClearSiteData"_s)->isEnabled());
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Still 3, although the dialog showed 10 from the file: accepting must put into effect only
    // what was changed in the dialog, not every value it displays.
    QCOMPARE(window->Keeper()->LiveBudget(), 3);
    QCOMPARE(TMainWin::SearchTemplate, u"https://h/?q=%s"_s);
    QCOMPARE(ReadSettings(m_path).settings, s);
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
