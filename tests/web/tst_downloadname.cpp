// Where a download goes without asking: the site's suggested name made safe,
// and a name no file takes in the folder.

#include "web/downloadlist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDownloadName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void safeName_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
        QTest::newRow("folders up") << u"../../.config/autostart/x.desktop"_s << u"x.desktop"_s;
        QTest::newRow("absolute") << u"/etc/passwd"_s << u"passwd"_s;
        // A backslash separates folders too, although it is an ordinary character in Unix file
        // names.
        QTest::newRow("backslashes") << u"..\\..\\boot.ini"_s << u"boot.ini"_s;
        // Nothing follows the last slash, so the fixed fallback name is used instead of the
        // folder's name.
        QTest::newRow("ends in a slash") << u"evil/"_s << u"download"_s;
        QTest::newRow("dot") << u"."_s << u"download"_s;
        QTest::newRow("dot dot") << u".."_s << u"download"_s;
        QTest::newRow("empty") << QString() << u"download"_s;
        QTest::newRow("hidden file") << u".bashrc"_s << u"bashrc"_s;
        // Blanks and dots are stripped from the front as one mixed run; removing just the blank
        // would leave a hidden file.
        QTest::newRow("hidden behind a space") << u" ..profile"_s << u"profile"_s;
        QTest::newRow("trailing dots and spaces") << u"notes.txt. . "_s << u"notes.txt"_s;
        // U+202E makes the text after it display right to left, so "fdp.exe" would look like
        // "exe.pdf". It is removed, not replaced.
        QTest::newRow("direction override") << u"invoice\u202Efdp.exe"_s << u"invoicefdp.exe"_s;
        QTest::newRow("zero width") << u"a\u200Bb.txt"_s << u"ab.txt"_s;
        QTest::newRow("control characters") << u"line\nbreak\t.txt"_s << u"linebreak.txt"_s;
        // Each refused character becomes one underscore, with no merging: the three between c and
        // d give "___", the two after d give "__".
        QTest::newRow("refused elsewhere") << u"a:b*c?\"<d>|.txt"_s << u"a_b_c___d__.txt"_s;
        // Half a surrogate pair has no UTF-8 form, so it is dropped; the next row shows that a
        // complete pair stays.
        QTest::newRow("lone surrogate") << (u"x"_s + QChar(0xD800) + u".txt"_s) << u"x.txt"_s;
        QTest::newRow("kept outside the BMP") << u"\U0001F600.png"_s << u"\U0001F600.png"_s;
        QTest::newRow("unicode") << u"Überlingen 東京.txt"_s << u"Überlingen 東京.txt"_s;
    }
    void safeName()
    {
        QFETCH(QString, suggested);
        QFETCH(QString, expected);
        QCOMPARE(SafeDownloadName(suggested), expected);
    }

    // A long name is cut in its base, by characters, with its extension
    // kept; a page may suggest one of millions of characters.
    void longName_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("count");
        QTest::newRow("ASCII") << u"a"_s << 300;
        QTest::newRow("two bytes") << u"ü"_s << 300;
        QTest::newRow("three bytes") << u"東"_s << 300;
        QTest::newRow("surrogate pairs") << u"\U0001F600"_s << 300;
        QTest::newRow("2 M characters") << u"a"_s << 2000000;
        // Each unit is two UTF-16 code units, so this name has four million of them before the
        // extension.
        QTest::newRow("2 M characters in surrogate pairs") << u"\U0001F600"_s << 2000000;
    }
    void longName()
    {
        QFETCH(QString, unit);
        QFETCH(int, count);
        // An extension of 5 bytes leaves room for 3 bytes after the last
        // whole character of 4: as much as half a pair takes in UTF-8.
        const QString name = SafeDownloadName(unit.repeated(count) + u".docx"_s);
        QVERIFY(name.endsWith(u".docx"_s));
        QVERIFY(name.toUtf8().size() <= MaxNameBytes);
        // The cut may not take more than needed: if one more unit would still fit within
        // MaxNameBytes, this fails.
        QVERIFY(name.toUtf8().size() > MaxNameBytes - unit.toUtf8().size());
        // Drops the five characters of ".docx" and rebuilds the base from whole units. A base
        // ending in half a surrogate pair would not match, because the division rounds down.
        QCOMPARE(name.chopped(5), unit.repeated(name.chopped(5).size() / unit.size()));
    }

    void uniquePath_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList() << u"a.txt"_s << u"a.txt"_s;
        QTest::newRow("taken") << QStringList{u"a.txt"_s} << u"a.txt"_s << u"a (1).txt"_s;
        // The counter goes on until a name is free, and it is put after the original base: "a
        // (2)", not "a (1) (1)".
        QTest::newRow("taken twice") << QStringList{u"a.txt"_s, u"a (1).txt"_s} << u"a.txt"_s << u"a (2).txt"_s;
        QTest::newRow("by a folder") << QStringList{u"a.txt/"_s} << u"a.txt"_s << u"a (1).txt"_s;
        QTest::newRow("no extension") << QStringList{u"README"_s} << u"README"_s << u"README (1)"_s;
        // The number goes before the double extension, so the file still ends in ".tar.gz".
        QTest::newRow("tar archive") << QStringList{u"src.tar.gz"_s} << u"src.tar.gz"_s << u"src (1).tar.gz"_s;
        QTest::newRow("made safe first") << QStringList{u"passwd"_s} << u"../../etc/passwd"_s << u"passwd (1)"_s;
        // The leading dot is stripped before the folder is searched, which is why the existing "x"
        // collides with ".x".
        QTest::newRow("hidden name") << QStringList{u"x"_s} << u".x"_s << u"x (1)"_s;
    }
    void uniquePath()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, suggested);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString &name : std::as_const(existing)) {
            // A trailing slash in the table marks an entry to create as a folder; the others
            // become empty files.
            if (name.endsWith(u'/')) {
                QVERIFY(QDir(dir.path()).mkdir(name));
            } else {
                QFile file(dir.filePath(name));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        QCOMPARE(UniqueDownloadPath(dir.path(), suggested), dir.filePath(expected));
    }

    // A link in the folder, even one to nothing, is never written through.
    void danglingLink()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The target does not exist, and QFile::exists() follows links, so it would report this
        // name as free. The link itself has to be noticed.
        QVERIFY(QFile::link(dir.filePath(u"elsewhere/target"_s), dir.filePath(u"a.txt"_s)));
        QCOMPARE(UniqueDownloadPath(dir.path(), u"a.txt"_s), dir.filePath(u"a (1).txt"_s));
    }

    // What the caller counts as taken (a running download's name) is taken.
    void takenByCaller()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString first = dir.filePath(u"a.txt"_s);
        // The folder is empty on disk, so it is the callback alone that makes "a.txt" taken. It is
        // given the full path, not the bare name.
        QCOMPARE(UniqueDownloadPath(dir.path(), u"a.txt"_s, [&](const QString &path) { return path == first; }),
                 dir.filePath(u"a (1).txt"_s));
    }
};

QTEST_GUILESS_MAIN(TestDownloadName)
#include "tst_downloadname.moc"
