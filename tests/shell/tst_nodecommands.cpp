// The window's export, copy and icon commands on the context node, with the
// save dialog, the icon chooser and the error box answered by the test.

#include "base/vldata.h"
#include "shell/mainwin.h"
#include "support/dialoganswers.h"
#include "support/windowfixture.h"
#include "support/windowprobe.h"
#include "tree/exportlist.h"
#include "shell/iconselwin.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"


#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// Each test triggers the window's own actions and reads the result from the clipboard, the written
// file, the node's images or the recorders m_dialogs, m_errors and m_errorCursors. Nothing waits
// for a user: replaceable hooks of the program answer dialogs, take error texts and supply the
// keys held. initTestCase() sets the error hook once, while init() opens a new window, clears the
// recorders and installs default answers before each test. A test then adds nodes, opens the
// context menu on one of them, installs its own answer if it needs one, and only then triggers the
// action.
class TestNodeCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void nothingWithoutContextNode();
    void exportKeepsDialogAndLayout();
    void exportWithoutChildren();
    void exportFailureReported();
    void copy_data();
    void copy();
    void setIcon_data();
    void setIcon();

private:
    // With no caption given, the export tests expect the address in the list instead.
    TWebTreeNode *add(TWebTreeNode *parent, const QString &url, const QString &caption = {});
    QByteArray readFile(const QString &path) const;
    // Answers the save dialog with a file and a file type (1 to 4); 0 cancels.
    void answerSaveDialog(const QString &path, int layout);

    TWindowFixture m_fx;
    QPointer<TMainWin> m_window;
    // One directory serves the whole run, so files stay from test to test. The checks that no file
    // was made hold because each export test uses a path of its own.
    QTemporaryDir m_dir;
    // Cleared only in init(), so it adds up within a test: the second export expects 2.
    int m_dialogs = 0;
    QStringList m_errors;
    // The override cursor's shape when each error box came up; -1 for none.
    QList<int> m_errorCursors;
};

void TestNodeCommands::initTestCase()
{
    TWindowFixture::UseFakeControl();
    // Records the text instead of showing a box, which would stop the run until somebody closed
    // it.
    TMainWin::ShowError = [this](QWidget *, const QString &text) {
        m_errors += text;
        // There is no cursor object when no override is set, hence the -1.
        const QCursor *cursor = QApplication::overrideCursor();
        m_errorCursors += cursor ? int(cursor->shape()) : -1;
    };
}

void TestNodeCommands::init()
{
    m_window = m_fx.Open();
    // If this fails, Qt Test skips the test function, so the steps below may rely on a shown
    // window.
    QVERIFY(m_fx.Show());
    m_dialogs = 0;
    m_errors.clear();
    m_errorCursors.clear();
    // An unexpected dialog is cancelled and still counted, so a test can prove that none came up.
    AnswerDialogs([this](QDialog *) {
        ++m_dialogs;
        return int(QDialog::Rejected);
    });
    // Reports no key held, so the real keyboard cannot change what is copied; copy() installs its
    // own source.
    SetModifierSource([] { return Qt::KeyboardModifiers(); });
}

void TestNodeCommands::cleanup()
{
    m_fx.Close();
    SetModifierSource({});
}

TWebTreeNode *TestNodeCommands::add(TWebTreeNode *parent, const QString &url,
                                    const QString &caption)
{
    return m_fx.Add(parent, url, caption);
}

QByteArray TestNodeCommands::readFile(const QString &path) const
{
    // Opened without text mode, so the line ends \r\n are compared as written. The fallback text
    // tells a missing file from an empty one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void TestNodeCommands::answerSaveDialog(const QString &path, int layout)
{
    // Path and layout are captured by value because the answer runs after this function has
    // returned.
    AnswerDialogs([this, path, layout](QDialog *dialog) {
        ++m_dialogs;
        auto *saveDialog = qobject_cast<QFileDialog *>(dialog);
        if (!saveDialog || layout == 0)
            return int(QDialog::Rejected);
        saveDialog->selectFile(path);
        // Layouts count from 1 and the filter list from 0: layout 2 picks entry 1.
        saveDialog->selectNameFilter(saveDialog->nameFilters().at(layout - 1));
        return int(QDialog::Accepted);
    });
}

void TestNodeCommands::nothingWithoutContextNode()
{
    TWebTreeNode *root = add(nullptr, u"x://h/root"_s);
    add(root, u"x://h/child"_s);
    // No context-menu request yet.
    QCOMPARE(m_window->ContextNode(), nullptr);
    // A known text, so that a command which copied anything would show.
    QGuiApplication::clipboard()->setText(u"before"_s);
    for (QAction *action :
         { Probe::Action(m_window, u"aExportChildren"_s), Probe::Action(m_window, u"aCopyURL"_s), Probe::Action(m_window, u"aCopyHTML"_s), Probe::Action(m_window, u"aSetIcon"_s) })
        action->trigger();
    QCOMPARE(m_dialogs, 0);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_s);
    // The dialog is made by the first export that gets that far; its absence shows the command
    // stopped earlier.
    QVERIFY(!m_window->findChild<QFileDialog *>(u"TntSaveDialog1"_s));
}

void TestNodeCommands::exportKeepsDialogAndLayout()
{
    // A with A1 with A1a, B with B1, all folded.
    TWebTreeNode *root = add(nullptr, u"x://h/root"_s);
    TWebTreeNode *a = add(root, u"A"_s);
    add(add(a, u"A1"_s), u"A1a"_s);
    add(add(root, u"B"_s), u"B1"_s);
    QVERIFY(Probe::OpenContextMenu(m_window, root));
    const QString path = m_dir.filePath(u"list.txt"_s);

    answerSaveDialog(path, 2);
    // A copy of the answer just installed. The wrapper below must call this copy, as calling
    // OpenDialog from inside itself would recurse.
    TMainWin::DialogOpener answer = TMainWin::OpenDialog;
    TMainWin::OpenDialog = [&](QDialog *dialog) {
        // The first export offers the first file type, with no file name.
        auto *saveDialog = qobject_cast<QFileDialog *>(dialog);
        QStringList filters;
        for (const QString &name : ExportFilterNames())
            filters += name + u" (*.txt)"_s;
        filters += u"Bookmarks file (*.html)"_s;
        // A failed check returns from the function it stands in. Within this inner lambda it skips
        // only the remaining checks, and the dialog is still answered.
        [&] {
            QVERIFY(saveDialog);
            QCOMPARE(saveDialog->nameFilters(), filters);
            QCOMPARE(saveDialog->selectedNameFilter(), ExportFilterNames().first());
            QCOMPARE(saveDialog->acceptMode(), QFileDialog::AcceptSave);
            QCOMPARE(saveDialog->defaultSuffix(), QString());
        }();
        answer(dialog);
    };
    Probe::Action(m_window, u"aExportChildren"_s)->trigger();
    QCOMPARE(m_dialogs, 1);
    QCOMPARE(m_errors, QStringList());
    // The root is not listed. Each level below its children adds one space, so A1a, two levels
    // under A, gets two; folded branches are written too.
    QCOMPARE(readFile(path), "A\r\n A1\r\n  A1a\r\nB\r\n B1\r\n"_ba);
    QVERIFY(!QApplication::overrideCursor());

    // The same dialog comes back with the last file and file type.
    QPointer<QFileDialog> dialog = m_window->findChild<QFileDialog *>(u"TntSaveDialog1"_s);
    QVERIFY(dialog);
    answerSaveDialog(path, 4);
    // Fetched again, since answerSaveDialog() has replaced the opener; the old copy would pick
    // layout 2 once more.
    answer = TMainWin::OpenDialog;
    TMainWin::OpenDialog = [&](QDialog *shown) {
        [&] {
            QCOMPARE(shown, dialog.data());
            QCOMPARE(dialog->selectedFiles(), QStringList{ path });
            QCOMPARE(dialog->selectedNameFilter(), ExportFilterNames().at(1));
        }();
        answer(shown);
    };
    Probe::Action(m_window, u"aExportChildren"_s)->trigger();
    QCOMPARE(m_dialogs, 2);
    // Layout 4 lists only the nodes without children, unindented, and replaces the earlier
    // content.
    QCOMPARE(readFile(path), "A1a\r\nB1\r\n"_ba);
}

void TestNodeCommands::exportWithoutChildren()
{
    TWebTreeNode *leaf = add(nullptr, u"x://h/leaf"_s);
    QVERIFY(Probe::OpenContextMenu(m_window, leaf));
    const QString path = m_dir.filePath(u"none.txt"_s);

    // Cancelled: no message at all.
    answerSaveDialog(path, 0);
    Probe::Action(m_window, u"aExportChildren"_s)->trigger();
    QCOMPARE(m_dialogs, 1);
    QCOMPARE(m_errors, QStringList());

    // A file chosen: the message, under the busy cursor, and no file.
    answerSaveDialog(path, 3);
    Probe::Action(m_window, u"aExportChildren"_s)->trigger();
    // The missing children are reported only after a file is chosen, but before it is created.
    QCOMPARE(m_errors, QStringList{ u"No children to export"_s });
    QCOMPARE(m_errorCursors, QList<int>{ int(Qt::WaitCursor) });
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!QFile::exists(path));
}

void TestNodeCommands::exportFailureReported()
{
    TWebTreeNode *root = add(nullptr, u"x://h/root"_s);
    add(root, u"x://h/child"_s);
    QVERIFY(Probe::OpenContextMenu(m_window, root));
    // A directory that does not exist: not even root can create the file.
    const QString path = m_dir.filePath(u"missing/list.txt"_s);
    answerSaveDialog(path, 3);
    Probe::Action(m_window, u"aExportChildren"_s)->trigger();
    QCOMPARE(m_errors,
             QStringList{ u"Cannot create file \"%1\". No such file or directory"_s.arg(
                     QDir::toNativeSeparators(path)) });
    QCOMPARE(m_errorCursors, QList<int>{ int(Qt::WaitCursor) });
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!QFile::exists(path));
}

void TestNodeCommands::copy_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("clipboard");

    // Left open without the closing bracket, so that the rows can append target and then title.
    // The & of the address is escaped here but stays plain in the URL rows.
    const QString href = u"<a href=\"http://h/p?a=1&amp;b=2\""_s;
    // Serves as link text and as title, where a plain quote would end the attribute.
    const QString text = u"&lt;Tom&gt; &amp; &quot;Jerry&quot;"_s;
    QTest::newRow("URL") << u"aCopyURL"_s << 0 << u"http://h/p?a=1&b=2"_s;
    QTest::newRow("URL, keys change nothing")
            << u"aCopyURL"_s << int(Qt::ShiftModifier | Qt::ControlModifier)
            << u"http://h/p?a=1&b=2"_s;
    QTest::newRow("HTML, no key") << u"aCopyHTML"_s << 0 << href + u">"_s + text + u"</a>"_s;
    QTest::newRow("HTML, Shift") << u"aCopyHTML"_s << int(Qt::ShiftModifier)
                                 << href + u" target=\"_blank\">"_s + text + u"</a>"_s;
    QTest::newRow("HTML, Ctrl") << u"aCopyHTML"_s << int(Qt::ControlModifier)
                                << href + u" title=\""_s + text + u"\">"_s + text + u"</a>"_s;
    QTest::newRow("HTML, both") << u"aCopyHTML"_s << int(Qt::ShiftModifier | Qt::ControlModifier)
                                << href + u" target=\"_blank\" title=\""_s + text + u"\">"_s + text
                    + u"</a>"_s;
}

void TestNodeCommands::copy()
{
    QFETCH(QString, command);
    QFETCH(int, modifiers);
    QFETCH(QString, clipboard);
    // A second node, so that copying from the wrong one would show.
    add(nullptr, u"x://h/other"_s, u"other"_s);
    QVERIFY(Probe::OpenContextMenu(m_window, add(nullptr, u"http://h/p?a=1&b=2"_s, u"<Tom> & \"Jerry\""_s)));
    SetModifierSource([modifiers] { return Qt::KeyboardModifiers(modifiers); });
    QGuiApplication::clipboard()->setText(u"before"_s);
    m_window->findChild<QAction *>(command)->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

void TestNodeCommands::setIcon_data()
{
    QTest::addColumn<bool>("unread");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<int>("imageAfter");
    QTest::newRow("read node, chosen") << false << true << 12;
    QTest::newRow("read node, closed") << false << false << 7;
    // The unread image stays until the node's page is next read.
    QTest::newRow("unread node, chosen") << true << true << 42;
}

void TestNodeCommands::setIcon()
{
    QFETCH(bool, unread);
    QFETCH(bool, chosen);
    QFETCH(int, imageAfter);
    TWebTreeNode *node = add(nullptr, u"x://h/n"_s);
    m_window->Nodes()->SetIconIndex(node, 7);
    m_window->Nodes()->SetUnread(node, unread);
    QVERIFY(Probe::OpenContextMenu(m_window, node));
    // The chooser stays open after the command has returned, and is
    // answered from the event loop, as a user does.
    QPointer<TIconSelWin> chooser;
    TMainWin::OpenDialog = [&](QDialog *dialog) {
        ++m_dialogs;
        chooser = qobject_cast<TIconSelWin *>(dialog);
        // Unlike exec(), open() returns at once, so trigger() comes back with the chooser still
        // up.
        dialog->open();
    };
    Probe::Action(m_window, u"aSetIcon"_s)->trigger();
    QCOMPARE(m_dialogs, 1);
    QVERIFY(chooser);
    QCOMPARE(chooser->SelectedImage(), 7);
    chooser->SelectImage(12);
    QCoreApplication::processEvents();
    // Picking an image in the chooser changes nothing on the node until the chooser is accepted.
    QCOMPARE(node->IconIndex(), 7);
    // With the chooser as context, the timer is dropped if the chooser goes first. The captured
    // locals are still alive, as the wait below runs the event loop inside this function.
    QTimer::singleShot(0, chooser,
                       [&] { chooser->done(chosen ? QDialog::Accepted : QDialog::Rejected); });
    // The chooser is gone once answered.
    QTRY_VERIFY(!chooser);
    QCOMPARE(node->IconIndex(), chosen ? 12 : 7);
    QCOMPARE(node->ImageIndex(), imageAfter);
    // The page arrives: its node is read, the chosen icon stays.
    m_window->Nodes()->SetUnread(node, false);
    m_window->Nodes()->SetURL(node, u"x://h/n"_s);
    // With the unread mark gone, the image equals the stored icon: 42 turns into 12, and a closed
    // chooser leaves 7.
    QCOMPARE(node->ImageIndex(), chosen ? 12 : 7);
}

QTEST_MAIN(TestNodeCommands)
#include "tst_nodecommands.moc"
