// The pop-up whitelist: how whitelist.txt splits into entries, how addresses
// match them, and when the file is read again.

#include "base/whitelist.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Each string is taken up to its first NUL, so an expected entry cannot hold one. "" gives an
// empty entry, which is not the same as no entry.
QList<QByteArray> entries(std::initializer_list<const char *> list)
{
    QList<QByteArray> out;
    for (const char *e : list)
        out << QByteArray(e);
    return out;
}
} // namespace

// The parse rows work on bytes alone. The other tests put whitelist.txt into a temporary folder,
// load that folder and ask about addresses; the question itself may read the file again, so the
// order of writes and checks matters.
class TestWhitelist : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so every one starts with an
    // empty folder. Replacing m_dir removes the previous folder and the file in it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("empty file") << QByteArray() << QList<QByteArray>();
        QTest::newRow("CR LF") << "a\r\nb\r\n"_ba << entries({ "a", "b" });
        QTest::newRow("lone LF") << "a\nb"_ba << entries({ "a", "b" });
        QTest::newRow("lone CR") << "a\rb\r"_ba << entries({ "a", "b" });
        // The LF ends "a" and the CR after it ends an empty entry: the two make one break only in
        // the order CR LF.
        QTest::newRow("LF CR is two breaks") << "a\n\rb"_ba << entries({ "a", "", "b" });
        // The first CR stands alone and ends "a"; the CR LF pair then ends an empty entry.
        QTest::newRow("CR CR LF") << "a\r\r\nb"_ba << entries({ "a", "", "b" });
        QTest::newRow("blank line is an entry") << "a\n\nb\n"_ba << entries({ "a", "", "b" });
        // A break ends an entry, and nothing after the last break makes another: one entry here,
        // not two.
        QTest::newRow("only a break") << "\n"_ba << entries({ "" });
        QTest::newRow("no trimming") << " a\t\nb \n"_ba << entries({ " a\t", "b " });
        // The size is given because the constructor would otherwise stop at the NUL itself. Of the
        // 7 bytes the first 3 count, so "c" and "d" are no entries.
        QTest::newRow("NUL ends the text") << QByteArray("a\nb\0c\nd", 7) << entries({ "a", "b" });
        QTest::newRow("NUL after a CR") << QByteArray("a\r\0\nb", 5) << entries({ "a" });
        QTest::newRow("byte-order mark stays")
                << "\xEF\xBB\xBFhttp://a\n"_ba << entries({ "\xEF\xBB\xBFhttp://a" });
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, expected);
        QCOMPARE(TWhitelist::Parse(text), expected);
    }

    void match_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("whitelisted");
        QTest::newRow("prefix") << "http://a.example/\n"_ba << u"http://a.example/page"_s << true;
        QTest::newRow("whole address")
                << "http://a.example/\n"_ba << u"http://a.example/"_s << true;
        QTest::newRow("other site") << "http://a.example/\n"_ba << u"http://b.example/"_s << false;
        // The entry has to be the start of the address, not the reverse: these 13 characters
        // cannot begin with an entry of 17.
        QTest::newRow("shorter than the entry")
                << "http://a.example/\n"_ba << u"http://a.exam"_s << false;
        QTest::newRow("entry without scheme")
                << "a.example\n"_ba << u"http://a.example/"_s << false;
        QTest::newRow("A-Z folded both ways")
                << "HTTP://A.Example/\n"_ba << u"http://a.EXAMPLE/x"_s << true;
        QTest::newRow("second entry") << "x\r\nhttp://b/\r\n"_ba << u"http://b/p"_s << true;
        QTest::newRow("trailing blank") << "http://a/ \n"_ba << u"http://a/x"_s << false;
        QTest::newRow("trailing blank matched") << "http://a/ \n"_ba << u"http://a/ x"_s << true;
        // The blank line is an empty entry, and every address starts with that; "x" and "y" do not
        // match this one.
        QTest::newRow("blank line matches all") << "x\n\ny\n"_ba << u"http://any/"_s << true;
        QTest::newRow("empty address never") << "\n"_ba << QString() << false;
        // The entry holds U+00E4 as the UTF-8 bytes C3 A4; the address has its capital, U+00C4,
        // which is not folded to it.
        QTest::newRow("only A-Z fold") << "http://\xC3\xA4/\n"_ba << u"http://\u00C4/"_s << false;
        QTest::newRow("other letters exact")
                << "http://\xC3\xA4/\n"_ba << u"http://\u00E4/p"_s << true;
        QTest::newRow("byte-order mark spoils the first entry")
                << "\xEF\xBB\xBFhttp://a/\nhttp://b/\n"_ba << u"http://a/x"_s << false;
        QTest::newRow("no file") << QByteArray() << u"http://a/"_s << false;
    }
    void match()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, address);
        QFETCH(bool, whitelisted);
        // A null array means that no file is made, as in the "no file" row; an empty array that is
        // not null would still write an empty file.
        if (!file.isNull())
            write(file);
        TWhitelist list;
        list.Load(m_dir->path());
        QCOMPARE(list.IsWhitelisted(address), whitelisted);
    }

    // The file is looked at again at every check once it differs from its
    // state at start-up.
    void changesAfterStartUp()
    {
        TWhitelist list;
        list.Load(m_dir->path());
        QVERIFY(list.Entries().isEmpty());
        QCOMPARE(list.Path(), m_dir->filePath(u"whitelist.txt"_s));

        // Created after start-up: read at the next check.
        write("http://a/\n");
        // No second Load: the check itself notices the file and reads it.
        QVERIFY(list.IsWhitelisted(u"http://a/x"_s));
        // Changed again.
        write("http://b/\n");
        QVERIFY(list.IsWhitelisted(u"http://b/x"_s));
        // A new read replaces the entries instead of adding to them.
        QVERIFY(!list.IsWhitelisted(u"http://a/x"_s));
        // Deleted: the failed read keeps the last entries.
        QVERIFY(QFile::remove(list.Path()));
        QVERIFY(list.IsWhitelisted(u"http://b/x"_s));
        QCOMPARE(list.Entries(), entries({ "http://b/" }));
    }

    void deletedAfterStartUpKeepsEntries()
    {
        write("http://a/\n");
        TWhitelist list;
        list.Load(m_dir->path());
        // Here the entries come from Load itself, not from a later read as in changesAfterStartUp.
        QVERIFY(QFile::remove(list.Path()));
        QVERIFY(list.IsWhitelisted(u"http://a/x"_s));
    }

    // The stamp has full precision: an edit that keeps the size, a moment
    // after start-up, is seen.
    void sameSizeEditSeen()
    {
        write("http://a/\n");
        TWhitelist list;
        list.Load(m_dir->path());
        // Both texts are 10 bytes long, so the size cannot give the edit away; the modification
        // time set by write does.
        write("http://b/\n");
        QVERIFY(list.IsWhitelisted(u"http://b/x"_s));
    }

    void directoryOfThatName()
    {
        // Something of that name exists but cannot be read as a file, which has to end in an empty
        // list.
        QVERIFY(QDir(m_dir->path()).mkdir(u"whitelist.txt"_s));
        TWhitelist list;
        list.Load(m_dir->path());
        QVERIFY(list.Entries().isEmpty());
        QVERIFY(!list.IsWhitelisted(u"http://a/"_s));
    }

    void processWide()
    {
        write("http://p/\n");
        LoadWhitelist(m_dir->path());
        QVERIFY(IsWhitelisted(u"http://p/q"_s));
        QVERIFY(!IsWhitelisted(u"http://q/"_s));
    }

private:
    // Writes the file with a modification time that surely differs from the
    // last one, as a later edit would.
    void write(const QByteArray &text)
    {
        QFile file(m_dir->filePath(u"whitelist.txt"_s));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(text), text.size());
        // Written out first, so that closing does not stamp the file again.
        QVERIFY(file.flush());
        // Two writes within the same millisecond t still get different times, t+1 and t+2, because
        // the offset grows with each write.
        ++m_edits;
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addMSecs(m_edits),
                                 QFileDevice::FileModificationTime));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Not reset by init: it counts on through all tests and rows.
    int m_edits = 0;
};

QTEST_GUILESS_MAIN(TestWhitelist)
#include "tst_whitelist.moc"
