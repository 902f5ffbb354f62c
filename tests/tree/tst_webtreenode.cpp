#include "support/fakebrowsercontrol.h"
#include "support/recordingdisplay.h"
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

    void overlay_data()
    {
        QTest::addColumn<bool>("frame");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("overlay");
        QTest::newRow("no instance") << false << "PopUp 1" << "5.0%" << false << -1;
        QTest::newRow("info beats loading") << true << "PopUp 1" << "5.0%" << true << 2;
        QTest::newRow("loading beats on screen") << true << "" << "5.0%" << true << 3;
        QTest::newRow("on screen") << true << "" << "" << true << 1;
        QTest::newRow("parked") << true << "" << "" << false << 0;
        QTest::newRow("parked with info") << true << "Close" << "" << false << 2;
    }
    void overlay()
    {
        QFETCH(bool, frame);
        QFETCH(QString, info);
        QFETCH(QString, progress);
        QFETCH(bool, forward);
        QFETCH(int, overlay);
        RecordingDisplay window;
        if (frame)
            m_node->SetWebFrame(new TWebFrame(nullptr));
        m_node->SetForwardDisplay(forward ? &window : nullptr);
        m_node->DisplayInfo(info);
        m_node->DisplayProgress(progress);
        QCOMPARE(m_node->OverlayIndex(), overlay);
        if (m_node->WebFrame())
            delete m_node->WebFrame();
    }

    void setWebFrameReplaysAndReplaces()
    {
        RecordingDisplay window;
        QPointer<TWebFrame> first = new TWebFrame(nullptr);
        auto *web = static_cast<FakeBrowserControl *>(first->Web1());
        first->SetWebDisplay(&window);
        web->title(QStringLiteral("Page A"));
        web->load(QStringLiteral("x://h/a"));
        m_tree->SetUnread(m_node, true);
        m_node->SetForwardDisplay(&window);
        window.calls.clear();

        m_node->SetWebFrame(first);
        QCOMPARE(first->WebDisplay(), static_cast<IWebDisplay *>(m_node));
        QCOMPARE(m_node->Caption(), QStringLiteral("Page A"));
        QCOMPARE(m_node->URL(), QStringLiteral("x://h/a"));
        QVERIFY(!m_node->Unread());
        QCOMPARE(window.calls, QStringList({"Title:Page A", "Status:", "Progress:", "Info:", "Location:x://h/a"}));

        // The same instance again destroys nothing and replays again.
        window.calls.clear();
        m_node->SetWebFrame(first);
        QCOMPARE(window.calls.size(), 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first);

        // A different instance destroys the held one.
        auto *second = new TWebFrame(nullptr);
        second->SetWebDisplay(&window);
        m_node->SetWebFrame(second);
        QVERIFY(first->IsReleased());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);

        // None only forgets: the caller takes the instance over.
        m_node->SetWebFrame(nullptr);
        QCOMPARE(m_node->OverlayIndex(), -1);
        QVERIFY(!second->IsReleased());
        delete second;
    }

    void customCaptionKeptButPassedOn()
    {
        RecordingDisplay window;
        m_node->SetForwardDisplay(&window);
        m_tree->SetCustomCaption(m_node, QStringLiteral("Mine"));
        m_node->DisplayTitle(QStringLiteral("Page"));
        QCOMPARE(m_node->Caption(), QStringLiteral("Mine"));
        QCOMPARE(window.calls, QStringList("Title:Page"));
        // Without a custom caption the title shows, without a title the
        // address.
        m_tree->SetCustomCaption(m_node, QString());
        QCOMPARE(m_node->Caption(), QStringLiteral("Page"));
        m_node->DisplayTitle(QString());
        QCOMPARE(m_node->Caption(), QStringLiteral("x://h/n"));
    }

    void unreadAndIcons()
    {
        m_tree->SetIconIndex(m_node, 5);
        QCOMPARE(m_node->ImageIndex(), 5);
        m_tree->SetUnread(m_node, true);
        QCOMPARE(m_node->ImageIndex(), int(TWebTreeNode::UnreadImage));
        m_tree->SetIconIndex(m_node, 9);
        QCOMPARE(m_node->ImageIndex(), int(TWebTreeNode::UnreadImage));
        m_tree->SetUnread(m_node, true);
        QCOMPARE(m_node->IconIndex(), 9);
        m_node->DisplayLocation(QStringLiteral("x://h/read"));
        QVERIFY(!m_node->Unread());
        QCOMPARE(m_node->ImageIndex(), 9);
        QCOMPARE(m_node->URL(), QStringLiteral("x://h/read"));
    }

    void parkedNavigationMovesInstanceToChild()
    {
        auto *frame = new TWebFrame(nullptr);
        m_node->SetWebFrame(frame);
        auto *web = static_cast<FakeBrowserControl *>(frame->Web1());
        QVERIFY(web->load(QStringLiteral("x://other/next")));

        QCOMPARE(m_node->ChildCount(), 1);
        TWebTreeNode *child = m_node->ChildNode(0);
        QCOMPARE(child->Caption(), QStringLiteral("x://other/next"));
        QCOMPARE(child->URL(), QStringLiteral("x://other/next"));
        QCOMPARE(child->WebFrame(), frame);
        QCOMPARE(frame->WebDisplay(), static_cast<IWebDisplay *>(child));
        QCOMPARE(child->IconIndex(), 0);
        QCOMPARE(child->OverlayIndex(), 0);
        QVERIFY(!child->Unread());
        QVERIFY(!m_node->WebFrame());
        QCOMPARE(m_node->OverlayIndex(), -1);
        QVERIFY(!m_node->Expanded());
        QVERIFY(!frame->IsReleased());
    }

    void parkedPreReadAddsUnreadChildren()
    {
        m_node->SetWebFrame(new TWebFrame(nullptr));
        m_node->DisplayPreRead(QStringLiteral("x://h/later"));
        m_node->DisplayPreRead(QStringLiteral("x://h/later"));
        QCOMPARE(m_node->ChildCount(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(m_node->ChildNode(i)->Caption(), QStringLiteral("x://h/later"));
            QVERIFY(m_node->ChildNode(i)->Unread());
            QCOMPARE(m_node->ChildNode(i)->ImageIndex(), int(TWebTreeNode::UnreadImage));
        }
        QVERIFY(m_node->Expanded());
        QVERIFY(m_node->WebFrame());
    }

    void currentNodePassesNodeReportsOn()
    {
        RecordingDisplay window;
        m_node->AttachFrame(new TWebFrame(nullptr), &window);
        m_node->DisplayNavigate(QStringLiteral("x://h/a"));
        m_node->DisplayPreRead(QStringLiteral("x://h/b"));
        QCOMPARE(m_node->ChildCount(), 0);
        QCOMPARE(window.calls, QStringList({"Navigate:x://h/a", "PreRead:x://h/b"}));
    }

    void destroyingNodeReleasesInstance()
    {
        QPointer<TWebFrame> frame = new TWebFrame(nullptr);
        TWebTreeNode *child = m_tree->AddNode(m_node, QStringLiteral("x://h/c"), QString(), {});
        child->SetWebFrame(frame);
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
