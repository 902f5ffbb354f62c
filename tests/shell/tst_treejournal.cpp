// The window's tree model wired to the store as start-up wires it: after any
// sequence of the model's own edits (additions one by one and in bulk, moves,
// removals of branches and of children, every field, saved histories, a
// cleared tree), what the store holds once the batch is written is the
// window's tree, and the saved histories of its nodes; a disk that fills
// and frees again loses none of it, and the window says so meanwhile.

#include "shell/instancekeeper.h"
#include "shell/mainwin.h"
#include "web/webdisplay.h"
#include "store/sessionjournal.h"
#include "store/sessionstore.h"
#include "store/storewriter.h"
#include "support/fakebrowsercontrol.h"
#include "support/filesizelimit.h"
#include "support/storefixture.h"
#include "tree/nodemodel.h"
#include "tree/webtreenode.h"
#include "web/webframe.h"

#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The histories the store keeps for the tree, by node id.
QList<TInstanceRecord> savedHistories(const TNodeModel &nodes)
{
    QList<TInstanceRecord> histories;
    nodes.ForEachNode([&](TWebTreeNode *node, int) {
        if (!node->SavedHistory().isEmpty())
            histories.append({ node->Id(), node->SavedHistory() });
    });
    std::sort(histories.begin(), histories.end(),
              [](const TInstanceRecord &a, const TInstanceRecord &b) { return a.nodeId < b.nodeId; });
    return histories;
}
} // namespace

class TestTreeJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void storeFollowsTheWindowsTree_data();
    void storeFollowsTheWindowsTree();
    void fullDiskLosesNothingAndSaysSo();
};

void TestTreeJournal::initTestCase()
{
    TWebFrame::ControlFactory = FakeBrowserControl::factory();
}

void TestTreeJournal::storeFollowsTheWindowsTree_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : { 5u, 6u, 7u, 8u })
        QTest::addRow("seed %u", seed) << seed;
}

void TestTreeJournal::storeFollowsTheWindowsTree()
{
    QFETCH(quint32, seed);
    TTempStore temp;
    std::unique_ptr<TStoreWriter> newWriter = temp.CreateWriter();
    QVERIFY(newWriter);
    TStoreWriter *writer = newWriter.release();
    QPointer<TMainWin> window = new TMainWin;
    window->KeepSession(writer);
    TNodeModel *nodes = window->Nodes();

    QRandomGenerator rng(seed);
    QRandomGenerator histories(seed + 1000);
    const auto pick = [&]() -> TWebTreeNode * {
        for (int tries = 0; tries < 20 && nodes->NextId() > 1; ++tries) {
            if (TWebTreeNode *node = nodes->NodeById(1 + rng.bounded(quint32(nodes->NextId() - 1))))
                return node;
        }
        return nullptr;
    };
    int serial = 0;
    const auto address = [&] { return u"x://h/%1"_s.arg(++serial); };
    for (int step = 0; step < 500; ++step) {
        TWebTreeNode *node = pick();
        const int op = int(rng.bounded(100));
        if (op < 30) {
            nodes->AddNode(rng.bounded(4) ? node : nullptr, address(), u"t"_s,
                           rng.bounded(2) ? TNodeModel::StartUnread : TNodeModel::AddFlags());
        } else if (op < 36) {
            QList<TNodeModel::TNewNode> requests;
            for (int i = int(rng.bounded(1, 40)); i > 0; --i)
                requests.append({ address(), u"bulk"_s });
            nodes->AddNodes(node, requests, TNodeModel::StartUnread | TNodeModel::SiteIcon);
        } else if (op < 52) {
            if (node)
                nodes->MoveNode(node, rng.bounded(4) ? pick() : nullptr);
        } else if (op < 60) {
            if (node)
                nodes->RemoveNode(node);
        } else if (op < 63) {
            if (node)
                nodes->RemoveChildren(node);
        } else if (op < 99) {
            if (!node)
                continue;
            switch (rng.bounded(6)) {
            case 0: nodes->SetCustomCaption(node, u"caption %1"_s.arg(step)); break;
            case 1: nodes->SetTitle(node, u"title %1"_s.arg(step)); break;
            case 2: nodes->SetIconIndex(node, int(rng.bounded(67))); break;
            case 3: nodes->SetUnread(node, rng.bounded(2)); break;
            case 4: nodes->SetExpanded(node, rng.bounded(2)); break;
            case 5: nodes->SetURL(node, address()); break;
            }
        } else {
            nodes->Clear();
        }
        // Saved histories come and go on their own generator, so that the
        // tree's changes stay those of the seed.
        if (nodes->NextId() > 1 && histories.bounded(3) == 0) {
            if (TWebTreeNode *kept = nodes->NodeById(1 + histories.bounded(quint32(nodes->NextId() - 1))))
                nodes->SetSavedHistory(kept, histories.bounded(3) ? u"history %1"_s.arg(step).toUtf8() : QByteArray());
        }
        if (rng.bounded(30) == 0 || step == 499) {
            TStoredSession stored;
            QVERIFY(temp.WrittenBack(*window->Journal(), *writer, &stored));
            QCOMPARE(stored.nodes, nodes->Records());
            QCOMPARE(stored.instances, savedHistories(*nodes));
        }
    }
    QVERIFY(nodes->NodeCount() > 0);
    delete window;
}

void TestTreeJournal::fullDiskLosesNothingAndSaysSo()
{
    TTempStore temp;
    std::unique_ptr<TStoreWriter> newWriter = temp.CreateWriter();
    QVERIFY(newWriter);
    TStoreWriter *writer = newWriter.release();
    QPointer<TMainWin> window = new TMainWin;
    window->KeepSession(writer);
    TNodeModel *nodes = window->Nodes();
    // The page on screen reports its title to the window.
    window->Keeper()->NewInstance(false);
    IWebDisplay *display = window->Recorder()->DisplayOf(window->ActiveWebFrame());
    display->DisplayTitle(u"A page"_s);
    TWebTreeNode *kept = nodes->AddNode(nullptr, u"x://kept"_s, u"kept"_s, {});
    TWebTreeNode *gone = nodes->AddNode(kept, u"x://gone"_s, u"gone"_s, {});
    nodes->AddNode(gone, u"x://gone/child"_s, u"child"_s, {});
    window->Journal()->Flush();
    writer->WaitForWrites();

    const QString mark = u"(Not saved) "_s;
    {
        TFileSizeLimit full(64 * 1024);
        // A page of links taken as nodes: too big for the space left.
        QList<TNodeModel::TNewNode> links;
        for (int i = 0; i < 2000; ++i)
            links.append({ u"x://links/%1/"_s.arg(i) + QString(60, u'x'), u"link %1"_s.arg(i) });
        nodes->AddNodes(kept, links, TNodeModel::StartUnread);
        window->Journal()->Flush();
        writer->WaitForWrites();
        QTRY_COMPARE(window->windowTitle(), mark + u"A page"_s);
        auto *label = window->findChild<QLabel *>(u"StatusPrivate"_s);
        QVERIFY(label && !label->isHidden());
        QVERIFY(label->text().contains(u"not being saved"_s));
        // The title follows the page meanwhile, its mark kept.
        display->DisplayTitle(u"Another page"_s);
        QCOMPARE(window->windowTitle(), mark + u"Another page"_s);
        // Changes go on while nothing can be written.
        nodes->RemoveNode(gone);
        nodes->SetCustomCaption(kept, u"renamed"_s);
        nodes->SetSavedHistory(kept, "history");
        nodes->MoveNode(nodes->FindNode(kept, u"x://links/7/"_s + QString(60, u'x')), nullptr);
        window->Journal()->Flush();
        writer->WaitForWrites();
        QVERIFY(writer->HasFailed());
    }
    // The disk has room again: the next try writes it all, and the mark goes.
    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), u"Another page"_s, 4 * TStoreWriter::RetryMs);
    QVERIFY(window->findChild<QLabel *>(u"StatusPrivate"_s)->isHidden());
    writer->WaitForWrites();
    TStoredSession stored;
    QVERIFY(temp.ReadBack(&stored));
    QCOMPARE(stored.nodes.size(), 2001);
    QCOMPARE(stored.nodes, nodes->Records());
    QCOMPARE(stored.instances, savedHistories(*nodes));
    delete window;
}

QTEST_MAIN(TestTreeJournal)
#include "tst_treejournal.moc"
