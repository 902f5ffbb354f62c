// The journal: after any sequence of tree changes, what the store holds once
// the batch is written is the model's tree, node for node.

#include "store/sessionjournal.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"
#include "testtree.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSessionJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storeFollowsTheModel_data();
    void storeFollowsTheModel();
    void writesWithinTheDelay();
};

void TestSessionJournal::storeFollowsTheModel_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : { 1u, 2u, 3u, 17u, 99u })
        QTest::addRow("seed %u", seed) << seed;
}

void TestSessionJournal::storeFollowsTheModel()
{
    QFETCH(quint32, seed);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tree.sqlite"_s);
    auto store = std::make_unique<TSessionStore>();
    TStoredSession restored;
    QCOMPARE(store->Open(path, &restored).status, TStoreOpenResult::Created);
    TStoreWriter writer(std::move(store));
    TTestTree tree;
    TSessionJournal journal(&tree.model, tree.access(), &writer);

    QRandomGenerator rng(seed);
    for (int step = 0; step < 400; ++step) {
        RandomChange(tree, rng);
        // Batches of every size, the last one included.
        if (rng.bounded(25) == 0 || step == 399) {
            journal.Flush();
            writer.WaitForWrites();
            TSessionStore check;
            TStoredSession stored;
            QCOMPARE(check.Open(path, &stored).status, TStoreOpenResult::Opened);
            QCOMPARE(stored.nodes, tree.records());
        }
    }
    QVERIFY(!tree.records().isEmpty());
}

void TestSessionJournal::writesWithinTheDelay()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"tree.sqlite"_s);
    auto store = std::make_unique<TSessionStore>();
    TStoredSession restored;
    QCOMPARE(store->Open(path, &restored).status, TStoreOpenResult::Created);
    TStoreWriter writer(std::move(store));
    TTestTree tree;
    TSessionJournal journal(&tree.model, tree.access(), &writer);
    TSessionState session;
    session.currentId = 1;
    journal.SessionSource = [&session] { return session; };

    QVERIFY(!journal.Pending());
    tree.model.appendRow(tree.make());
    journal.SessionChanged();
    QVERIFY(journal.Pending());
    // Nothing is written until the timer runs.
    {
        TSessionStore check;
        TStoredSession stored;
        check.Open(path, &stored);
        QVERIFY(stored.nodes.isEmpty());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!journal.Pending(), TSessionJournal::DelayMs * 2);
    writer.WaitForWrites();
    TSessionStore check;
    TStoredSession stored;
    QCOMPARE(check.Open(path, &stored).status, TStoreOpenResult::Opened);
    QCOMPARE(stored.nodes, tree.records());
    QCOMPARE(stored.session.currentId, 1u);
}

QTEST_GUILESS_MAIN(TestSessionJournal)
#include "tst_sessionjournal.moc"
