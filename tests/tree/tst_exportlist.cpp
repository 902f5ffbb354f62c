// Export of a branch as a URL list: the walk over the branch, the four
// layouts byte for byte (folders written as what they hold), and the safe
// write of the file.

#include "tree/exportlist.h"
#include "tree/nodemodel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestExportList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void filterNames();
    void layouts_data();
    void layouts();
    void writeReplacesExistingFileWhole();
    void writeFailureLeavesNoFile_data();
    void writeFailureLeavesNoFile();

private:
    // Builds a branch under a fresh root from lines "depth:url", in order,
    // as a store gives a tree back: each address exactly as written (an
    // earlier version kept addresses unencoded).
    TWebTreeNode *branch(const QStringList &shape);

    TNodeModel *m_tree = nullptr;
};

void TestExportList::init()
{
    m_tree = new TNodeModel;
}

void TestExportList::cleanup()
{
    delete m_tree;
}

TWebTreeNode *TestExportList::branch(const QStringList &shape)
{
    // The caption is not what is written.
    const auto record = [](quint64 id, quint64 parent, int position, const QString &url) {
        return TNodeRecord{ id, parent, position, url, u"caption of "_s + url };
    };
    QList<TNodeRecord> records{ record(1, 0, 0, u"context"_s) };
    QList<quint64> path{ 1 };
    QHash<quint64, int> children;
    for (const QString &entry : shape) {
        const int depth = entry.section(u':', 0, 0).toInt();
        path.resize(depth + 1);
        const quint64 id = quint64(records.size()) + 1;
        records.append(
                record(id, path.at(depth), children[path.at(depth)]++, entry.section(u':', 1)));
        path.append(id);
    }
    return m_tree->Restore(records) ? m_tree->NodeById(1) : nullptr;
}

void TestExportList::filterNames()
{
    QCOMPARE(ExportFilterNames(),
             QStringList({ u"URL list (.txt), prefix tabs"_s, u"URL list (.txt), prefix spaces"_s,
                           u"URL list (.txt), flat"_s,
                           u"URL list (.txt), flat, only end nodes"_s }));
    QCOMPARE(ExportLayoutOfFilter(u"URL list (.txt), flat, only end nodes"_s),
             TExportLayout::EndNodes);
    QCOMPARE(ExportLayoutOfFilter(u"URL list (.txt), prefix spaces (*.txt)"_s),
             TExportLayout::PrefixSpaces);
    QCOMPARE(ExportLayoutOfFilter(u"URL list (.txt), flat (*.txt)"_s), TExportLayout::Flat);
}

void TestExportList::layouts_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<int>("layout");
    QTest::addColumn<QByteArray>("file");

    // A with A1 with A1a, B with B1; the branch stays folded.
    const QStringList example{ u"0:A"_s, u"1:A1"_s, u"2:A1a"_s, u"0:B"_s, u"1:B1"_s };
    QTest::newRow("example, tabs") << example << 1 << "A\r\n\tA1\r\n\t\tA1a\r\nB\r\n\tB1\r\n"_ba;
    QTest::newRow("example, spaces") << example << 2 << "A\r\n A1\r\n  A1a\r\nB\r\n B1\r\n"_ba;
    QTest::newRow("example, flat") << example << 3 << "A\r\nA1\r\nA1a\r\nB\r\nB1\r\n"_ba;
    QTest::newRow("example, end nodes") << example << 4 << "A1a\r\nB1\r\n"_ba;

    for (int layout = 1; layout <= 4; ++layout)
        QTest::addRow("one child, layout %d", layout)
                << QStringList{ u"0:x://h/only"_s } << layout << "x://h/only\r\n"_ba;

    // Every child has children: only the ends of the paths, in tree order.
    QTest::newRow("every child has children, end nodes")
            << QStringList{ u"0:P"_s, u"1:P1"_s, u"2:P1a"_s, u"1:P2"_s, u"0:Q"_s, u"1:Q1"_s } << 4
            << "P1a\r\nP2\r\nQ1\r\n"_ba;
    // Addresses pass byte for byte in the locale's encoding, nothing escaped.
    QTest::newRow("address kept as it is") << QStringList{ u"0:http://h/a?x=1&y=\"2\" z"_s } << 3
                                           << "http://h/a?x=1&y=\"2\" z\r\n"_ba;
    // Qt converts to the locale's 8-bit encoding, UTF-8 on Linux.
    QTest::newRow("non-ASCII address, tabs")
            << QStringList{ u"0:x://h/\u00fc"_s, u"1:x://h/\u20ac/\u00e9t\u00e9"_s } << 1
            << "x://h/\xc3\xbc\r\n\tx://h/\xe2\x82\xac/\xc3\xa9t\xc3\xa9\r\n"_ba;
    // A folder (no address) writes no line, blank or not: what it holds
    // moves up a level, so the import reads the file back.
    const QStringList folders{ u"0:P"_s, u"1:"_s, u"2:x"_s, u"1:y"_s, u"0:"_s };
    QTest::newRow("folders, tabs") << folders << 1 << "P\r\n\tx\r\n\ty\r\n"_ba;
    QTest::newRow("folders, end nodes") << folders << 4 << "x\r\ny\r\n"_ba;
    QTest::newRow("only an empty folder below, end nodes")
            << QStringList{ u"0:P"_s, u"1:"_s, u"0:"_s, u"1:"_s, u"2:b"_s } << 4 << "P\r\nb\r\n"_ba;
}

void TestExportList::layouts()
{
    QFETCH(QStringList, tree);
    QFETCH(int, layout);
    QFETCH(QByteArray, file);
    TWebTreeNode *context = branch(tree);
    QVERIFY(context);
    QCOMPARE(ExportText(ExportEntries(context), TExportLayout(layout)), file);
}

void TestExportList::writeReplacesExistingFileWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.txt"_s);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(4096, 'o'));
    old.close();

    QCOMPARE(WriteExportFile(path, "a\r\nb\r\n"_ba), QString());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), "a\r\nb\r\n"_ba);
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ u"list.txt"_s });
}

void TestExportList::writeFailureLeavesNoFile_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("reason");
    // Tests run as root here, which writes into read-only directories; these
    // paths cannot be created for root either.
    QTest::newRow("directory missing") << u"missing/list.txt"_s << u"No such file or directory"_s;
    QTest::newRow("directory is a file") << u"plain/list.txt"_s << u"Not a directory"_s;
}

void TestExportList::writeFailureLeavesNoFile()
{
    QFETCH(QString, relativePath);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QFile plain(dir.filePath(u"plain"_s));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    const QString path = dir.filePath(relativePath);
    const QString message = WriteExportFile(path, "a\r\n"_ba);
    QCOMPARE(message,
             u"Cannot create file \"%1\". %2"_s.arg(QDir::toNativeSeparators(path), reason));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{ u"plain"_s });
}

QTEST_MAIN(TestExportList)
#include "tst_exportlist.moc"
