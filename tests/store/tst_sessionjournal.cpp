// The journal: after any sequence of tree changes, what the store holds once
// the batch is written is the model's tree, node for node.

#include "store/sessionjournal.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int IdRole = Qt::UserRole + 1;

// A tree model whose items carry ids, as the window's model does.
class TTestTree
{
public:
    QStandardItemModel model;

    TSessionJournal::TAccess access()
    {
        return { [](const QModelIndex &index) { return index.data(IdRole).toULongLong(); },
                 [this](quint64 id) { return indexOf(id); },
                 [](const QModelIndex &index) {
                     TNodeRecord r;
                     r.id = index.data(IdRole).toULongLong();
                     r.parentId = index.parent().data(IdRole).toULongLong();
                     r.position = index.row();
                     r.url = index.data().toString();
                     return r;
                 } };
    }
    QModelIndex indexOf(quint64 id) const
    {
        const QModelIndexList found = model.match(model.index(0, 0), IdRole, id, 1,
                                                  Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.first();
    }
    QStandardItem *make()
    {
        auto *item = new QStandardItem(u"https://example.org/%1"_s.arg(m_next));
        item->setData(m_next++, IdRole);
        return item;
    }
    QList<QStandardItem *> all() const
    {
        QList<QStandardItem *> items;
        QList<QStandardItem *> stack{ model.invisibleRootItem() };
        while (!stack.isEmpty()) {
            QStandardItem *item = stack.takeLast();
            for (int row = 0; row < item->rowCount(); ++row) {
                items.append(item->child(row));
                stack.append(item->child(row));
            }
        }
        return items;
    }
    // The tree as the store gives it back: depth first.
    QList<TNodeRecord> records() const
    {
        QList<TNodeRecord> result;
        QList<QModelIndex> stack;
        for (int row = model.rowCount() - 1; row >= 0; --row)
            stack.append(model.index(row, 0));
        while (!stack.isEmpty()) {
            const QModelIndex index = stack.takeLast();
            TNodeRecord r;
            r.id = index.data(IdRole).toULongLong();
            r.parentId = index.parent().data(IdRole).toULongLong();
            r.position = index.row();
            r.url = index.data().toString();
            result.append(r);
            for (int row = model.rowCount(index) - 1; row >= 0; --row)
                stack.append(model.index(row, 0, index));
        }
        return result;
    }

private:
    quint64 m_next = 1;
};

} // namespace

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
        const QList<QStandardItem *> items = tree.all();
        QStandardItem *some = items.isEmpty() ? tree.model.invisibleRootItem()
                                              : items.at(rng.bounded(int(items.size())));
        switch (rng.bounded(6)) {
        case 0: // append
        case 1:
            (rng.bounded(4) == 0 ? tree.model.invisibleRootItem() : some)->appendRow(tree.make());
            break;
        case 2: { // insert among the siblings
            QStandardItem *parent = some->parent() ? some->parent() : tree.model.invisibleRootItem();
            parent->insertRow(rng.bounded(parent->rowCount() + 1), tree.make());
            break;
        }
        case 3: // remove a branch
            if (!items.isEmpty())
                (some->parent() ? some->parent() : tree.model.invisibleRootItem())->removeRow(some->row());
            break;
        case 4: { // move a branch: taken out and put in elsewhere
            if (items.isEmpty())
                break;
            QStandardItem *from = some->parent() ? some->parent() : tree.model.invisibleRootItem();
            const QList<QStandardItem *> branch = from->takeRow(some->row());
            const QList<QStandardItem *> rest = tree.all();
            QStandardItem *to = rest.isEmpty() || rng.bounded(3) == 0 ? tree.model.invisibleRootItem()
                                                                     : rest.at(rng.bounded(int(rest.size())));
            to->insertRow(rng.bounded(to->rowCount() + 1), branch);
            break;
        }
        case 5: // edit
            if (!items.isEmpty())
                some->setText(some->text() + u"#"_s);
            break;
        }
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
