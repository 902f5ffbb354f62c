// Text from outside (addresses, page texts, file names, the engine's errors)
// is shown as it stands by every widget of the window that shows it: the
// tree's tooltips, the status bar, the error message, the downloads window
// and the settings dialog. Each text here would be read as markup by a label
// or tooltip left to guess.

#include "shell/downloadswindow.h"
#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "shell/pagerecorder.h"
#include "shell/settingsdialog.h"
#include "store/sessionstore.h"
#include "support/seentext.h"
#include "support/windowfixture.h"
#include "support/windowprobe.h"
#include "web/downloadlist.h"
#include "web/enginesettings.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {
// What the label shows of its text.
QString seen(const QLabel *label)
{
    return SeenText(label->text(), label->textFormat());
}

// What a screen reader reads as the widget's description: its tooltip, markup
// and all, unless it has a description of its own.
QString description(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
}
} // namespace

class TestPlainText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        TWindowFixture::UseFakeControl();
        // The program ends when its last window goes: one stays open all
        // along, so that the message box's event loop runs after a test's
        // window has gone.
        m_running = new TMainWin;
    }
    void cleanupTestCase() { delete m_running.data(); }
    void cleanup()
    {
        QToolTip::hideText();
        m_fx.Close();
    }

    void restoredNodeHovered_data() { texts(); }
    // A tree kept by an earlier version may hold an address with a '<': the
    // tooltip of its node, hovered, shows it as it stands.
    void restoredNodeHovered()
    {
        QFETCH(QString, text);
        TMainWin *window = m_fx.Open();
        TStoredSession stored;
        TNodeRecord record;
        record.id = 1;
        record.url = text;
        record.title = u"Kept"_s;
        stored.nodes = { record };
        QVERIFY(window->RestoreSession(stored));
        QVERIFY(m_fx.Show());
        TNodeTreeView *tree = Probe::Tree(window);
        const QPoint at = tree->NodeRect(m_fx.Node(u"Kept"_s)).center();
        QHelpEvent hover(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &hover);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(SeenText(QToolTip::text()), text + u"\nOn screen"_s);
    }

    void statusBar_data() { texts(); }
    // What a page reports (its status text, a link's address) and why the
    // tree is not saved.
    void statusBar()
    {
        QFETCH(QString, text);
        TMainWin *window = m_fx.Open();
        QVERIFY(m_fx.Show());
        TPageRecorder *recorder = window->Recorder();
        Q_EMIT recorder->statusShown(text);
        Q_EMIT recorder->infoShown(text);
        Q_EMIT recorder->progressShown(text);
        QCOMPARE(seen(Probe::Child<QLabel>(window, u"StatusPanel1"_s)), text);
        QCOMPARE(seen(Probe::Child<QLabel>(window, u"StatusPanel0"_s)), text);
        QCOMPARE(seen(Probe::Child<QLabel>(window, u"panProgress"_s)), text);
        window->ShowNotSaved(text);
        auto *store = Probe::Child<QLabel>(window, u"StatusPrivate"_s);
        QCOMPARE(SeenText(store->toolTip()), text);
        QCOMPARE(description(store), text);
    }

    void errorMessage_data() { texts(); }
    // The window's error messages name files and addresses.
    void errorMessage()
    {
        QFETCH(QString, text);
        TMainWin *window = m_fx.Open();
        TMainWin::ShowError(window, text);
        // The box opens over its window without a loop of its own.
        const auto shownBox = [window]() -> QMessageBox * {
            for (QMessageBox *box : window->findChildren<QMessageBox *>())
                if (box->isVisible())
                    return box;
            return nullptr;
        };
        QTRY_VERIFY(shownBox());
        QMessageBox *box = shownBox();
        const QString shown = SeenText(box->text(), box->textFormat());
        box->accept();
        QCOMPARE(shown, text);
    }

    void downloadsWindow_data() { texts(); }
    // A download's name and path come from the site; its error from the
    // engine.
    void downloadsWindow()
    {
        QFETCH(QString, text);
        TDownloadList list;
        TDownloadEntry entry;
        entry.fileName = text;
        entry.path = u"/tmp/"_s + text;
        entry.state = TDownloadEntry::Failed;
        entry.error = text;
        list.Add(entry);
        TDownloadsWindow window(&list);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(seen(Probe::Child<QLabel>(&window, u"Name"_s)), text);
        QVERIFY(seen(Probe::Child<QLabel>(&window, u"State"_s)).startsWith(u"Failed: "_s + text));
        auto *path = Probe::Child<QLabel>(&window, u"Path"_s);
        QCOMPARE(seen(path), entry.path);
        QCOMPARE(SeenText(path->toolTip()), entry.path);
        QCOMPARE(description(path), entry.path);
    }

    void settingsDialog_data() { texts(); }
    // A start page refused names what was typed; clearing site data ends
    // with what the engine said.
    void settingsDialog()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto clear =
                std::exchange(TEngineSettings::ClearSiteData,
                              [text](std::function<void(const QString &)> done) { done(text); });
        const auto confirm = std::exchange(TSettingsDialog::Confirm,
                                           [](QWidget *, const QString &, std::function<void()> confirmed) {
                                               confirmed();
                                           });
        TSettingsDialog dialog(dir.filePath(u"settings.ini"_s), true);
        Probe::Child<QLineEdit>(&dialog, u"edtStartPage"_s)->setText(u"javascript:"_s + text);
        dialog.accept();
        Probe::Child<QPushButton>(&dialog, u"btnClearSiteData"_s)->click();
        TEngineSettings::ClearSiteData = clear;
        TSettingsDialog::Confirm = confirm;
        QVERIFY(seen(Probe::Child<QLabel>(&dialog, u"lblProblem"_s))
                        .contains(u"javascript:"_s + text));
        QCOMPARE(seen(Probe::Child<QLabel>(&dialog, u"lblClearSiteData"_s)), u"Cleared. "_s + text);
    }

private:
    // These widgets lay their text out: without the mend an image named in
    // it would be read, so it names one that is not there.
    static void texts()
    {
        QTest::addColumn<QString>("text");
        for (const auto &[name, text] : HostileTexts(u"none.png"_s))
            QTest::newRow(name) << text;
    }

    TWindowFixture m_fx;
    QPointer<TMainWin> m_running;
};

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
