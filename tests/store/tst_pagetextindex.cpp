// Finding nodes by the text of their pages: what the filter's words become as
// a query of the index, and what the index finds in a small store, also after
// texts are replaced and branches removed.

#include "store/pagetextindex.h"
#include "store/sessionstore.h"
#include "support/storefixture.h"

#include <QFile>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

// Checks the way from typed filter text to node ids. One pair of slots needs no store: it turns
// typed text into a query string and compares the two. The other tests write nodes and page texts
// through a store on a temporary path and then open the index on that same path, so whatever a
// query finds has gone through the file. Found ids are sorted before they are compared, because
// the tests fix which nodes are found and not in which order.
class TestPageTextIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void words_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("query");
        // The star stands outside the quotes, so it asks for words that begin with lake; inside
        // them it would be part of the word.
        QTest::newRow("one word, being typed") << "lake" << "\"lake\"*";
        QTest::newRow("words, the last typed on") << "lake   boat" << "\"lake\" \"boat\"*";
        QTest::newRow("a space ends the last word") << "lake boat " << "\"lake\" \"boat\"";
        QTest::newRow("phrase") << "lake \"blue boat\"" << "\"lake\" \"blue boat\"";
        // An opened quote makes the rest a phrase, closed or not, so no star follows and a
        // half-typed boat does not stand for boats.
        QTest::newRow("phrase still open") << "\"blue boat" << "\"blue boat\"";
        QTest::newRow("one quoted word") << "\"lake\"" << "\"lake\"";
        // Pieces between spaces are quoted whole, operators too. The star of b* stays inside its
        // quotes as typed text, while the one after text:y is outside and marks a prefix, since no
        // space follows the y.
        QTest::newRow("query syntax is only words") << "a OR b* NEAR(x) text:y"
                                                     << "\"a\" \"OR\" \"b*\" \"NEAR(x)\" \"text:y\"*";
        // The quote ends say and opens a phrase that is never closed, which is why hi gets no star
        // although it was typed last.
        QTest::newRow("a quote inside a word") << "say\"hi" << "\"say\" \"hi\"";
        QTest::newRow("nothing") << "   " << "";
        // Empty quotes add no word at all, so the query is as empty as the one for blanks.
        QTest::newRow("empty quotes") << "\"\"" << "";
    }
    void words()
    {
        QFETCH(QString, typed);
        QFETCH(QString, query);
        QCOMPARE(PageTextQuery(ParseFilterWords(typed)), query);
    }

    // A store with three pages' texts: what each query finds.
    void find_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<quint64>>("found");
        // Only node 2 has this spelling. Node 3 says harbor, which is why the prefix harb below
        // finds both.
        QTest::newRow("a word") << "harbour " << QList<quint64>{2};
        QTest::newRow("any order") << "ferry harbour " << QList<quint64>{2};
        QTest::newRow("every word must be there") << "ferry castle " << QList<quint64>{};
        QTest::newRow("prefix while typing") << "harb" << QList<quint64>{2, 3};
        QTest::newRow("no prefix after a space") << "harb " << QList<quint64>{};
        // The trailing space asks for the whole word, so node 3 is found through "Überlingen's";
        // its other spelling, UEBERLINGEN, has an extra letter.
        QTest::newRow("accents and case do not matter") << "uberlingen " << QList<quint64>{2, 3};
        QTest::newRow("phrase") << "\"old castle\"" << QList<quint64>{3};
        QTest::newRow("not as a phrase") << "\"castle old\"" << QList<quint64>{};
        // Read as an operator, OR would find nodes 2 and 3. As a word it must be in the text too,
        // and no text has it.
        QTest::newRow("syntax typed is words") << "harbour OR castle" << QList<quint64>{};
    }
    void find()
    {
        QFETCH(QString, typed);
        QFETCH(QList<quint64>, found);
        TTempStore temp;
        std::unique_ptr<TSessionStore> store = temp.Create();
        QVERIFY(store);
        TStoreBatch batch;
        for (quint64 id : {1, 2, 3})
            batch.nodes.append(TNodeRecord{id, 0, int(id - 1), u"http://h/%1"_s.arg(id), {}, {}, 0, false, false});
        batch.pageTexts = {{1, u"Nothing to see"_s},
                           {2, u"The ferry leaves the harbour of Überlingen at noon"_s},
                           {3, u"An old castle above UEBERLINGEN, not Überlingen's harbor"_s}};
        QString error;
        QVERIFY2(store->Write(batch, &error), qPrintable(error));
        // The index is opened by path while the store is still open, so it sees just what the
        // batch above has committed.
        TPageTextIndex index;
        QVERIFY(index.Open(temp.Path()));
        QList<quint64> ids;
        for (const TPageTextIndex::THit &hit : index.Find(PageTextQuery(ParseFilterWords(typed)), 100))
            ids.append(hit.nodeId);
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, found);
    }

    // A node's text goes with its branch, with a replaced tree, and when the
    // node's page gives another; the snippet marks the words found.
    void textsFollowTheirNodes()
    {
        TTempStore temp;
        std::unique_ptr<TSessionStore> store = temp.Create();
        QVERIFY(store);
        TStoreBatch batch;
        batch.nodes = {TNodeRecord{1, 0, 0, u"http://h/1"_s, {}, {}, 0, false, false},
                       TNodeRecord{2, 1, 0, u"http://h/2"_s, {}, {}, 0, false, false},
                       TNodeRecord{3, 0, 1, u"http://h/3"_s, {}, {}, 0, false, false}};
        batch.pageTexts = {{1, u"alpha words"_s}, {2, u"alpha beta"_s}, {3, u"alpha gamma"_s},
                           {99, u"alpha of no node"_s}};
        QString error;
        QVERIFY2(store->Write(batch, &error), qPrintable(error));
        TPageTextIndex index;
        QVERIFY(index.Open(temp.Path()));
        // The index is opened once and asked again after each write below, so it must see later
        // changes without being opened anew.
        const auto found = [&index](const QString &typed) {
            QList<quint64> ids;
            for (const TPageTextIndex::THit &hit : index.Find(PageTextQuery(ParseFilterWords(typed)), 100))
                ids.append(hit.nodeId);
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        // Node 99 got a text but has no row in the tree, so it must not be among the hits.
        QCOMPARE(found(u"alpha "_s), (QList<quint64>{1, 2, 3}));
        // This query is written as the index expects it, already in quotes, and does not go
        // through the filter's parser.
        const QList<TPageTextIndex::THit> hits = index.Find(u"\"gamma\""_s, 10);
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.first().snippet, u"alpha "_s + TPageTextIndex::MarkStart + u"gamma"_s + TPageTextIndex::MarkEnd);

        TStoreBatch removal;
        // Removing 1 takes its child 2 along, and node 3 trades its alpha text for another in the
        // same batch, so no alpha is left.
        removal.removedBranches = {1};
        removal.pageTexts = {{3, u"delta only"_s}};
        QVERIFY2(store->Write(removal, &error), qPrintable(error));
        QCOMPARE(found(u"alpha "_s), QList<quint64>{});
        QCOMPARE(found(u"delta "_s), QList<quint64>{3});

        TStoreBatch replaced;
        replaced.replaceAll = true;
        replaced.nodes = {TNodeRecord{5, 0, 0, u"http://h/5"_s, {}, {}, 0, false, false}};
        QVERIFY2(store->Write(replaced, &error), qPrintable(error));
        QCOMPARE(found(u"delta "_s), QList<quint64>{});
    }

    // A store of the first schema, without page texts, gains their index
    // when it is opened, and keeps its nodes.
    void olderStoreGainsTheIndex()
    {
        TTempStore temp;
        {
            std::unique_ptr<TSessionStore> store = temp.Create();
            QVERIFY(store);
            TStoreBatch batch;
            batch.nodes = {TNodeRecord{1, 0, 0, u"http://h/1"_s, u"kept"_s, {}, 0, false, false}};
            QString error;
            QVERIFY2(store->Write(batch, &error), qPrintable(error));
        }
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(temp.Path()).constData(), &db), SQLITE_OK);
        // Without the table and with the version set back to 1, the file looks like one of the
        // first schema. The result is checked only after the connection is closed, as a failed
        // check returns at once.
        const int rc = sqlite3_exec(db, "DROP TABLE pagetext; PRAGMA user_version = 1", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QCOMPARE(rc, SQLITE_OK);

        TSessionStore store;
        TStoredSession restored;
        QCOMPARE(store.Open(temp.Path(), &restored).status, TStoreOpenResult::Opened);
        QCOMPARE(restored.nodes.size(), 1);
        // A batch of texts alone, for a node that was there before the upgrade: finding it shows
        // that the new index is both written and read.
        TStoreBatch texts;
        texts.pageTexts = {{1, u"found again"_s}};
        QString error;
        QVERIFY2(store.Write(texts, &error), qPrintable(error));
        TPageTextIndex index;
        QVERIFY(index.Open(temp.Path()));
        QCOMPARE(index.Find(u"\"again\""_s, 10).size(), 1);
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in a source file and
// not in a header.
QTEST_MAIN(TestPageTextIndex)
#include "tst_pagetextindex.moc"
