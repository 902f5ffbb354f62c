// Import list... in the tree's context menu: a list exported from a branch
// comes back under the context node with its shape, as unread nodes, or as
// root nodes without a context node; a file that is no list adds nothing and
// says why.

#include "shell/mainwin.h"
#include "support/windowfixture.h"
#include "support/windowprobe.h"
#include "tree/exportlist.h"
#include "tree/nodemodel.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

class TestImportCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void inTheOtherMenu();
    void exportedBranchComesBack_data();
    void exportedBranchComesBack();
    void badFileAddsNothing();
    void notAPlainFile_data();
    void notAPlainFile();
    void skippedLinesAreReported();

private:
    QString writeFile(const QByteArray &data);
    // The branch below node as "depth:url" lines, depth first.
    static QStringList shape(TNodeModel *model, TWebTreeNode *node);
    // A new root node T (http://target/) whose context menu was opened with a
    // right click: the import goes below it. Null when the menu did not open.
    TWebTreeNode *menuTarget();

    TWindowFixture m_fx;
    QPointer<TMainWin> m_window;
    QTemporaryDir m_dir;
    QString m_chosen;
    QStringList m_errors;
};

void TestImportCommand::initTestCase()
{
    TWindowFixture::UseFakeControl();
    TMainWin::ChooseImportFile = [this](QWidget *, const auto &chosen) { chosen(m_chosen); };
    TMainWin::ShowError = [this](QWidget *, const QString &text) { m_errors.append(text); };
}

void TestImportCommand::init()
{
    m_window = m_fx.Open();
    QVERIFY(m_fx.Show());
    m_errors.clear();
}

void TestImportCommand::cleanup()
{
    m_fx.Close();
}

QString TestImportCommand::writeFile(const QByteArray &data)
{
    static int n = 0;
    const QString path = m_dir.filePath(u"list%1.txt"_s.arg(++n));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
    return path;
}

TWebTreeNode *TestImportCommand::menuTarget()
{
    TWebTreeNode *target = m_fx.Add(nullptr, u"http://target/"_s, u"T"_s);
    return Probe::OpenContextMenu(m_window, target) ? target : nullptr;
}

QStringList TestImportCommand::shape(TNodeModel *, TWebTreeNode *node)
{
    QStringList lines;
    TNodeModel::ForEachInBranch(node, [&](TWebTreeNode *n, int depth) {
        if (n != node)
            lines.append(QString::number(depth) + u':' + n->URL() + (n->Unread() ? u""_s : u" (read)"_s));
    });
    return lines;
}

void TestImportCommand::inTheOtherMenu()
{
    QVERIFY(Probe::Action(m_window, u"aImportList"_s));
    QCOMPARE(Probe::Action(m_window, u"aImportList"_s)->objectName(), u"aImportList"_s);
    QCOMPARE(Probe::Action(m_window, u"aImportList"_s)->text(), u"Import list..."_s);
    QVERIFY(Probe::Child<QMenu>(m_window, u"OtherMenu"_s)->actions().contains(Probe::Action(m_window, u"aImportList"_s)));
}

void TestImportCommand::exportedBranchComesBack_data()
{
    QTest::addColumn<TExportLayout>("layout");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("prefix tabs") << TExportLayout::PrefixTabs
                                 << QStringList{ u"1:http://a/"_s, u"2:http://a/1"_s, u"3:http://a/1/i"_s, u"1:http://b/"_s };
    QTest::newRow("prefix spaces") << TExportLayout::PrefixSpaces
                                   << QStringList{ u"1:http://a/"_s, u"2:http://a/1"_s, u"3:http://a/1/i"_s, u"1:http://b/"_s };
    QTest::newRow("flat") << TExportLayout::Flat
                          << QStringList{ u"1:http://a/"_s, u"1:http://a/1"_s, u"1:http://a/1/i"_s, u"1:http://b/"_s };
    QTest::newRow("only end nodes") << TExportLayout::EndNodes
                                    << QStringList{ u"1:http://a/1/i"_s, u"1:http://b/"_s };
}

void TestImportCommand::exportedBranchComesBack()
{
    QFETCH(TExportLayout, layout);
    QFETCH(QStringList, expected);
    TNodeModel *nodes = m_window->Nodes();
    TWebTreeNode *source = nodes->AddNode(nullptr, u"http://source/"_s, u"S"_s, {});
    TWebTreeNode *a = nodes->AddNode(source, u"http://a/"_s, u"A"_s, {});
    nodes->AddNode(nodes->AddNode(a, u"http://a/1"_s, u"A1"_s, {}), u"http://a/1/i"_s, u"I"_s, {});
    nodes->AddNode(source, u"http://b/"_s, u"B"_s, {});
    m_chosen = writeFile(ExportText(ExportEntries(source), layout));

    TWebTreeNode *target = menuTarget();
    QVERIFY(target);
    Probe::Action(m_window, u"aImportList"_s)->trigger();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(shape(nodes, target), expected);
    QVERIFY(target->Expanded());
    if (layout == TExportLayout::PrefixTabs) {
        // Exported again, the same file.
        QFile file(m_chosen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(ExportText(ExportEntries(target), layout), file.readAll());
    }

    // Over empty space: root nodes after the others.
    QVERIFY(Probe::OpenContextMenu(m_window, nullptr));
    const int roots = nodes->RootCount();
    Probe::Action(m_window, u"aImportList"_s)->trigger();
    QCOMPARE(nodes->Root(roots)->URL(), expected.first().section(u':', 1));
    QVERIFY(nodes->Root(roots)->Unread());
}

void TestImportCommand::badFileAddsNothing()
{
    TNodeModel *nodes = m_window->Nodes();
    TWebTreeNode *target = menuTarget();
    QVERIFY(target);
    m_chosen = writeFile(QByteArray("http://a/\r\n\t\t\thttp://b/\r\n"));
    Probe::Action(m_window, u"aImportList"_s)->trigger();
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().contains(u"nothing was imported"_s), qPrintable(m_errors.first()));
    QCOMPARE(nodes->NodeCount(), 1);
    // A cancelled dialog does nothing and says nothing.
    m_chosen.clear();
    Probe::Action(m_window, u"aImportList"_s)->trigger();
    QCOMPARE(m_errors.size(), 1);
    // A file that cannot be opened.
    m_chosen = m_dir.filePath(u"missing.txt"_s);
    Probe::Action(m_window, u"aImportList"_s)->trigger();
    QCOMPARE(m_errors.size(), 2);
    QVERIFY(m_errors.last().startsWith(u"Cannot open file"_s));
    QCOMPARE(nodes->NodeCount(), 1);
}

// A pipe, a device or a file of the system's own is refused before it is
// read: none of them would end (or, for a pipe, even open) while the
// window waits.
void TestImportCommand::notAPlainFile_data()
{
    QTest::addColumn<QString>("path");
#ifdef Q_OS_UNIX
    QTest::newRow("pipe") << u"fifo"_s;
    QTest::newRow("device") << u"/dev/zero"_s;
#endif
    QTest::newRow("folder") << u"."_s;
}

void TestImportCommand::notAPlainFile()
{
    QFETCH(QString, path);
#ifdef Q_OS_UNIX
    if (path == u"fifo"_s) {
        path = m_dir.filePath(u"list.fifo"_s);
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    }
#endif
    if (path == u"."_s)
        path = m_dir.path();
    TNodeModel *nodes = m_window->Nodes();
    TWebTreeNode *target = menuTarget();
    QVERIFY(target);
    m_chosen = path;
    Probe::Action(m_window, u"aImportList"_s)->trigger();
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().contains(u"is not a file"_s), qPrintable(m_errors.first()));
    QCOMPARE(nodes->NodeCount(), 1);
}

// Lines that name no web address are left out and named; the rest comes in.
void TestImportCommand::skippedLinesAreReported()
{
    TNodeModel *nodes = m_window->Nodes();
    TWebTreeNode *target = menuTarget();
    QVERIFY(target);
    m_chosen = writeFile(QByteArray("http://a/\njavascript:alert(document.cookie)\n\tdata:text/html,x\nhttp://b/\n"));
    Probe::Action(m_window, u"aImportList"_s)->trigger();
    QCOMPARE(shape(nodes, target), (QStringList{ u"1:http://a/"_s, u"1:http://b/"_s }));
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().startsWith(u"Lines 2, 3 of the list were skipped"_s), qPrintable(m_errors.first()));
}

QTEST_MAIN(TestImportCommand)
#include "tst_importcommand.moc"
