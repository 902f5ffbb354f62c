// Finding a page by what it said, on the real engine: a page visited in one
// window is found by a word of its body in the next window on the same
// store, without being loaded again; picking it opens it with the word
// found; once its node is deleted the word finds nothing, in that window
// and the next. A private window's pages, and those of a window started
// with "/notext", are never found. A page far longer than the text kept
// gives the beginning of its text.

#include "shell/mainwin.h"
#include "shell/nodetreeview.h"
#include "shell/pagerecorder.h"
#include "shell/startup.h"
#include "store/instanceguard.h"
#include "store/pagetextindex.h"
#include "store/sessionstore.h"
#include "support/enginetestmain.h"
#include "support/testhttpserver.h"
#include "support/windowprobe.h"
#include "tree/nodemodel.h"
#include "tree/shownrows.h"
#include "tree/webtreenode.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {
constexpr int Timeout = 30000;

QByteArray page(const char *title, const char *body)
{
    return QByteArray("<html><head><meta charset=utf-8><title>") + title + "</title></head><body><p>" + body +
           "</p></body></html>";
}

// The lock of the tree, held as the program holds it until it ends: here
// until the next window opens, or the test ends.
std::unique_ptr<TInstanceGuard> heldGuard;

TMainWin *open(const QStringList &arguments = {})
{
    TMainWin *w = OpenFirstWindow(arguments, heldGuard);
    if (w) {
        w->resize(900, 600);
        w->show();
    }
    return w;
}

// Opens the address in the window's current instance and waits for its node.
bool visit(TMainWin *w, const QUrl &address, const QString &title)
{
    Probe::AddressBar(w)->setPlainText(address.toString());
    if (!Probe::PressEnter(w))
        return false;
    return QTest::qWaitFor([&] { return w->CurrentNode() && w->CurrentNode()->Caption() == title; }, Timeout);
}

// Types the words into the tree filter; the captions of the rows it leaves.
QStringList filtered(TMainWin *w, const QString &words)
{
    Probe::Trigger(w, u"aFilterTree"_s);
    auto *line = Probe::Child<QLineEdit>(w, u"edtTreeFilter"_s);
    line->clear();
    QTest::keyClicks(line, words);
    QStringList rows;
    if (!w->TreeFiltered())
        return rows;
    TShownRows *shown = Probe::ShownTree(w)->ShownRows();
    for (int row = 0; row < shown->rowCount(); ++row)
        rows << shown->NodeAt(row)->Caption();
    return rows;
}

int requestsOf(const TestHttpServer &server, const QString &path)
{
    return int(server.requests().count(path));
}
} // namespace

class TestPageTextSearchEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(u"Vestaline"_s);
        TMainWin::ShowError = [](QWidget *, const QString &text) { qWarning("%s", qPrintable(text)); };
    }
    void cleanup() { heldGuard.reset(); }

    void foundAfterRestartThenForgotten()
    {
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
        TestHttpServer server;
        server.setPage(u"/lake"_s, page("Harbour notes", "Ferries leave \xc3\x9c" "berlingen every hour."));
        server.setPage(u"/other"_s, page("Other", "Nothing to see."));

        QPointer<TMainWin> w = open();
        QVERIFY(w);
        QSignalSpy texts(w->Recorder(), &TPageRecorder::pageTextArrived);
        QVERIFY(visit(w, server.url(u"/lake"_s), u"Harbour notes"_s));
        const quint64 lakeId = w->CurrentNode()->Id();
        QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty(), Timeout);
        QVERIFY(visit(w, server.url(u"/other"_s), u"Other"_s));
        QTRY_VERIFY_WITH_TIMEOUT(texts.size() >= 2, Timeout);
        delete w;

        // The next window finds the page by its body, without loading it.
        w = open();
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(w->CurrentNode(), Timeout);
        const int lakeLoads = requestsOf(server, u"/lake"_s);
        TWebTreeNode *lake = w->Nodes()->NodeById(lakeId);
        QVERIFY(lake);
        QVERIFY(!lake->WebFrame());
        const QStringList rows = filtered(w, u"uberlingen"_s);
        QVERIFY2(rows.contains(u"Harbour notes"_s), qPrintable(rows.join(u", "_s)));
        QVERIFY(!rows.contains(u"Other"_s));
        // It says why.
        const QModelIndex row = Probe::ShownTree(w)->ShownRows()->IndexOf(lake);
        QVERIFY2(row.data(Qt::ToolTipRole).toString().contains(u"<b>\u00dcberlingen</b>"_s),
                 qPrintable(row.data(Qt::ToolTipRole).toString()));
        QCOMPARE(requestsOf(server, u"/lake"_s), lakeLoads);

        // Picked, it opens with the word found.
        QVERIFY(Probe::SelectNode(w, lake));
        auto *findText = Probe::Child<QLineEdit>(w, u"FindText"_s);
        QTRY_VERIFY_WITH_TIMEOUT(findText->isVisible(), Timeout);
        QCOMPARE(findText->text(), u"\u00dcberlingen"_s);
        QTRY_COMPARE_WITH_TIMEOUT(Probe::Child<QLabel>(w, u"FindCount"_s)->text(), u"1 of 1"_s, Timeout);
        QVERIFY(requestsOf(server, u"/lake"_s) > lakeLoads);

        // Deleted, it is found no more, now or after a restart.
        QTest::keyClick(Probe::Child<QLineEdit>(w, u"edtTreeFilter"_s), Qt::Key_Escape);
        w->Nodes()->RemoveNode(w->Nodes()->NodeById(lakeId));
        QCOMPARE(filtered(w, u"uberlingen"_s), QStringList());
        delete w;
        w = open();
        QVERIFY(w);
        QCOMPARE(filtered(w, u"uberlingen"_s), QStringList());
        delete w;
        TPageTextIndex index;
        QVERIFY(index.Open(TSessionStore::DefaultPath()));
        QVERIFY(index.FindNodes(u"\"uberlingen\""_s).isEmpty());
        // The other page's text stays.
        QCOMPARE(index.FindNodes(u"\"nothing\""_s).size(), 1);
    }

    // A page far longer than the longest text kept gives its node the
    // beginning of its text: that much, or one fewer where the last would
    // be the first half of a character (U+1F600 across the end).
    void longPageIsCut()
    {
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
        TestHttpServer server;
        const qsizetype cap = TPageRecorder::MaxPageTextChars;
        const QByteArray start = "Start " + QByteArray(cap - 7, 'x');
        server.setPage(u"/long"_s,
                       "<html><head><meta charset=utf-8><title>Long</title></head><body><pre>"
                               + start + "\xf0\x9f\x98\x80" + QByteArray(8 * cap, 'y')
                               + "</pre></body></html>");

        QPointer<TMainWin> w = open();
        QVERIFY(w);
        QSignalSpy texts(w->Recorder(), &TPageRecorder::pageTextArrived);
        QVERIFY(visit(w, server.url(u"/long"_s), u"Long"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty(), Timeout);
        QCOMPARE(texts.first().at(0).toULongLong(), w->CurrentNode()->Id());
        const QString text = texts.first().at(1).toString();
        QCOMPARE(text.size(), cap - 1);
        QCOMPARE(text, QString::fromLatin1(start));
        delete w;
    }

    // A private start keeps no store at all; "/notext" keeps the tree but
    // not what its pages say.
    void nothingKept_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("private") << u"/private"_s;
        QTest::newRow("no text") << u"/notext"_s;
    }
    void nothingKept()
    {
        QFETCH(QString, option);
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
        TestHttpServer server;
        server.setPage(u"/secret"_s, page("Secret", "Zanzibar appointments"));
        server.setPage(u"/next"_s, page("Next", "Zanzibar again"));

        // A tree in the store first, so that a search has an index to ask.
        QPointer<TMainWin> w = open();
        QVERIFY(w);
        delete w;
        w = open({option});
        QVERIFY(w);
        QSignalSpy texts(w->Recorder(), &TPageRecorder::pageTextArrived);
        QVERIFY(visit(w, server.url(u"/secret"_s), u"Secret"_s));
        QVERIFY(visit(w, server.url(u"/next"_s), u"Next"_s));
        QCOMPARE(filtered(w, u"zanzibar"_s), QStringList());
        QCOMPARE(texts.size(), 0);
        delete w;
        w = open();
        QVERIFY(w);
        QCOMPARE(filtered(w, u"zanzibar"_s), QStringList());
        delete w;
        TPageTextIndex index;
        QVERIFY(index.Open(TSessionStore::DefaultPath()));
        QVERIFY(index.FindNodes(u"\"zanzibar\""_s).isEmpty());
    }
};

VL_ENGINE_TEST_MAIN(TestPageTextSearchEngine)
#include "tst_pagetextsearch_engine.moc"
