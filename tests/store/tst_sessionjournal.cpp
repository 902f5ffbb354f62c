// The journal: after any sequence of tree changes, what the store holds once
// the batch is written is the model's tree, node for node.

#include "store/pagetextindex.h"
#include "store/sessionjournal.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"
#include "support/storefixture.h"
#include "testtree.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

class TestSessionJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storeFollowsTheModel_data();
    void storeFollowsTheModel();
    void writesWithinTheDelay();
    void instancesAreReadAtTheBatch();
    void pageTextsFollowTheirNodes();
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
    TTempStore temp;
    const std::unique_ptr<TStoreWriter> writer = temp.CreateWriter();
    QVERIFY(writer);
    TTestTree tree;
    TSessionJournal journal(&tree.model, tree.access(), writer.get());

    QRandomGenerator rng(seed);
    for (int step = 0; step < 400; ++step) {
        RandomChange(tree, rng);
        // Batches of every size, the last one included.
        if (rng.bounded(25) == 0 || step == 399) {
            TStoredSession stored;
            QVERIFY(temp.WrittenBack(journal, *writer, &stored));
            QCOMPARE(stored.nodes, tree.records());
        }
    }
    QVERIFY(!tree.records().isEmpty());
}

void TestSessionJournal::writesWithinTheDelay()
{
    TTempStore temp;
    const std::unique_ptr<TStoreWriter> writer = temp.CreateWriter();
    QVERIFY(writer);
    TTestTree tree;
    TSessionJournal journal(&tree.model, tree.access(), writer.get());
    TSessionState session;
    session.currentId = 1;
    journal.SessionSource = [&session] { return session; };

    QVERIFY(!journal.Pending());
    tree.model.appendRow(tree.make());
    journal.SessionChanged();
    QVERIFY(journal.Pending());
    // Nothing is written until the timer runs.
    {
        TStoredSession stored;
        QVERIFY(temp.ReadBack(&stored));
        QVERIFY(stored.nodes.isEmpty());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!journal.Pending(), TSessionJournal::DelayMs * 2);
    writer->WaitForWrites();
    TStoredSession stored;
    QVERIFY(temp.ReadBack(&stored));
    QCOMPARE(stored.nodes, tree.records());
    QCOMPARE(stored.session.currentId, 1u);
}

// A page's latest text is written with the batch; a node removed before the
// batch keeps none, and a removed branch takes its nodes' texts along.
void TestSessionJournal::pageTextsFollowTheirNodes()
{
    TTempStore temp;
    const std::unique_ptr<TStoreWriter> writer = temp.CreateWriter();
    QVERIFY(writer);
    TTestTree tree;
    TSessionJournal journal(&tree.model, tree.access(), writer.get());
    QStandardItem *one = tree.make();
    one->appendRow(tree.make()); // 2
    tree.model.appendRow(one);
    tree.model.appendRow(tree.make()); // 3
    TPageTextIndex index;
    const auto found = [&](const QString &word) {
        QList<quint64> ids;
        TStoredSession session;
        if (!temp.WrittenBack(journal, *writer, &session) || !index.Open(temp.Path()))
            return ids;
        for (const TPageTextIndex::THit &hit : index.Find(u'"' + word + u'"', 10))
            ids.append(hit.nodeId);
        std::sort(ids.begin(), ids.end());
        return ids;
    };

    journal.PageTextChanged(1, u"first text"_s);
    journal.PageTextChanged(1, u"second text"_s);
    journal.PageTextChanged(2, u"child text"_s);
    journal.PageTextChanged(3, u"gone text"_s);
    tree.model.removeRow(1);
    QCOMPARE(found(u"text"_s), (QList<quint64>{ 1, 2 }));
    QCOMPARE(found(u"first"_s), QList<quint64>());

    // The page shows another text: it replaces the one kept.
    journal.PageTextChanged(2, u"other words"_s);
    QCOMPARE(found(u"text"_s), QList<quint64>{ 1 });
    tree.model.removeRow(0);
    QCOMPARE(found(u"text"_s), QList<quint64>());
    QCOMPARE(found(u"words"_s), QList<quint64>());
}

void TestSessionJournal::instancesAreReadAtTheBatch()
{
    TTempStore temp;
    const std::unique_ptr<TStoreWriter> writer = temp.CreateWriter();
    QVERIFY(writer);
    TTestTree tree;
    // What each node's instance tells when asked: no value for an instance
    // that has shown no page yet.
    QHash<quint64, std::optional<QByteArray>> histories;
    QHash<quint64, int> reads;
    TSessionJournal::TAccess access = tree.access();
    access.historyOf = [&](const QModelIndex &index) {
        const quint64 id = index.data(IdRole).toULongLong();
        ++reads[id];
        return histories.value(id, QByteArray());
    };
    TSessionJournal journal(&tree.model, access, writer.get());
    QStandardItem *one = tree.make();
    one->appendRow(tree.make()); // 2
    tree.model.appendRow(one);
    tree.model.appendRow(tree.make()); // 3
    // The instances written (none, with the test failed, when the store
    // does not open).
    const auto stored = [&] {
        TStoredSession session;
        if (!temp.WrittenBack(journal, *writer, &session))
            return QList<TInstanceRecord>();
        return session.instances;
    };
    using Rows = QList<TInstanceRecord>;

    histories = { { 1, "one" }, { 2, "two" }, { 3, std::nullopt } };
    for (int commit = 0; commit < 5; ++commit)
        journal.InstanceChanged(1);
    journal.InstanceChanged(2);
    journal.InstanceChanged(3);
    QCOMPARE(stored(), Rows({ { 1, "one" }, { 2, "two" } }));
    // Five commits within a batch: one read.
    QCOMPARE(reads.value(1), 1);

    // An instance moves on from 2 to 3; 1 navigates.
    histories = { { 1, "one'" }, { 2, QByteArray() }, { 3, "three" } };
    for (quint64 id : { 1, 2, 3 })
        journal.InstanceChanged(id);
    QCOMPARE(stored(), Rows({ { 1, "one'" }, { 3, "three" } }));

    // An instance that cannot tell yet leaves the stored history alone.
    histories[3] = std::nullopt;
    journal.InstanceChanged(3);
    QCOMPARE(stored(), Rows({ { 1, "one'" }, { 3, "three" } }));

    // A branch removed takes its instances with it, also one noted before.
    histories = { { 1, "one'" }, { 2, "two" }, { 3, "three" } };
    journal.InstanceChanged(2);
    QCOMPARE(stored(), Rows({ { 1, "one'" }, { 2, "two" }, { 3, "three" } }));
    journal.InstanceChanged(2);
    tree.model.removeRow(0);
    QCOMPARE(stored(), Rows({ { 3, "three" } }));
    // The tree replaced: every instance is written again.
    tree.model.appendRow(tree.make()); // 4
    histories[4] = "four";
    Q_EMIT tree.model.layoutChanged();
    QCOMPARE(stored(), Rows({ { 3, "three" }, { 4, "four" } }));
}

QTEST_GUILESS_MAIN(TestSessionJournal)
#include "tst_sessionjournal.moc"
