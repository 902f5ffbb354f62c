/*
 * Checks one node of the page tree through the model that holds it: its caption, icon, unread
 * mark, and the page instance stored in it. Each test starts from a fresh model with a single root
 * node; changes go in through the model's setters and are read back from the node. The control
 * factory is set once before the first test, so frames made here carry fake controls.
 */
#include "support/fakebrowsercontrol.h"
#include "tree/nodemodel.h"
#include "web/webframe.h"

#include <QPointer>
#include <QTest>

class TestWebTreeNode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TWebFrame::ControlFactory = FakeBrowserControl::factory(); }
    void init()
    {
        m_tree = new TNodeModel;
        m_node = m_tree->AddNode(nullptr, QStringLiteral("x://h/n"), QString(), {});
    }
    void cleanup() { delete m_tree; }

    void newNode()
    {
        QCOMPARE(m_node->ImageIndex(), 0);
        QCOMPARE(m_node->OverlayIndex(), -1);
        QVERIFY(!m_node->Unread());
        QCOMPARE(m_node->IconIndex(), 0);
    }

    void captionOrder()
    {
        m_tree->SetCustomCaption(m_node, QStringLiteral("Mine"));
        m_tree->SetTitle(m_node, QStringLiteral("Page"));
        QCOMPARE(m_node->Caption(), QStringLiteral("Mine"));
        // Without a custom caption the title shows, without a title the
        // address.
        m_tree->SetCustomCaption(m_node, QString());
        QCOMPARE(m_node->Caption(), QStringLiteral("Page"));
        m_tree->SetTitle(m_node, QString());
        QCOMPARE(m_node->Caption(), QStringLiteral("x://h/n"));
    }

    // An instance given to a node replaces a different one held before,
    // which is released, and drops the node's saved history; none only
    // forgets it.
    void storedInstance()
    {
        QPointer<TWebFrame> first = new TWebFrame(nullptr);
        m_tree->SetSavedHistory(m_node, "history");
        m_tree->SetWebFrame(m_node, first);
        QCOMPARE(m_node->WebFrame(), first.data());
        QVERIFY(m_node->SavedHistory().isEmpty());
        // Giving the node the instance it already holds must not count as a replacement, or the
        // frame would be released while in use.
        m_tree->SetWebFrame(m_node, first);
        QVERIFY(!first->IsReleased());
        auto *second = new TWebFrame(nullptr);
        m_tree->SetWebFrame(m_node, second);
        QVERIFY(first->IsReleased());
        // The frame is still read after its release, so its deletion comes later, from the event
        // loop; the guarded pointer turns null then.
        QTRY_VERIFY(!first);
        m_tree->SetWebFrame(m_node, nullptr);
        QVERIFY(!second->IsReleased());
        // Forgetting an instance leaves it unreleased, so the test has to delete it.
        delete second;
    }

    void unreadAndIcons()
    {
        m_tree->SetIconIndex(m_node, 5);
        QCOMPARE(m_node->ImageIndex(), 5);
        m_tree->SetUnread(m_node, true);
        QCOMPARE(m_node->ImageIndex(), int(TWebTreeNode::UnreadImage));
        m_tree->SetIconIndex(m_node, 9);
        // The unread image hides the icon but does not overwrite it: 9 is stored meanwhile and
        // shows once the mark is gone.
        QCOMPARE(m_node->ImageIndex(), int(TWebTreeNode::UnreadImage));
        m_tree->SetUnread(m_node, true);
        QCOMPARE(m_node->IconIndex(), 9);
        m_tree->SetUnread(m_node, false);
        QCOMPARE(m_node->ImageIndex(), 9);
    }

    void destroyingNodeReleasesInstance()
    {
        QPointer<TWebFrame> frame = new TWebFrame(nullptr);
        TWebTreeNode *child = m_tree->AddNode(m_node, QStringLiteral("x://h/c"), QString(), {});
        m_tree->SetWebFrame(child, frame);
        // Only the parent is removed; the child holding the frame has to go with it.
        m_tree->RemoveNode(m_node);
        QVERIFY(frame->IsReleased());
        // A late report of the released instance reaches nobody.
        static_cast<FakeBrowserControl *>(frame->Web1())->title(QStringLiteral("late"));
        QTRY_VERIFY(frame.isNull());
    }

private:
    TNodeModel *m_tree = nullptr;
    TWebTreeNode *m_node = nullptr;
};

QTEST_MAIN(TestWebTreeNode)
#include "tst_webtreenode.moc"
