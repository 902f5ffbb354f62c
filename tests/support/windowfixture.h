#pragma once

// A TMainWin for the window tests, on the fake browser control: the control
// chosen for every instance, one window made per test (resized, shown and
// activated when the test needs it on screen) and freed again with whatever
// it left for deferred deletion, and the tree's nodes built and found by
// their captions.
//
// The helpers that can fail report the failure at the caller's line and
// return false (or null), so the caller ends the test with QVERIFY.

#include "shell/mainwin.h"
#include "support/fakebrowsercontrol.h"
#include "support/windowprobe.h"
#include "tree/nodemodel.h"
#include "tree/webtreenode.h"
#include "web/webdisplay.h"
#include "web/webframe.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSize>
#include <QStackedLayout>
#include <QStringList>
#include <QTest>

#include <source_location>

class TWindowFixture
{
public:
    // Every instance made from now on runs on the fake control. Synchronous:
    // a navigation completes inside the call that starts it, as the engine's
    // events re-enter the window from inside its own calls.
    enum class Navigation { Deferred, Synchronous };
    static void UseFakeControl(Navigation navigation = Navigation::Deferred)
    {
        TWebFrame::ControlFactory = FakeBrowserControl::factory();
        FakeBrowserControl::defaultSynchronous = navigation == Navigation::Synchronous;
    }

    static FakeBrowserControl *WebOf(TWebFrame *frame) { return static_cast<FakeBrowserControl *>(frame->Web1()); }

    // A new window of that size (an invalid size: the window's own), not
    // shown yet; the previous one is freed.
    TMainWin *Open(QSize size = QSize(800, 600))
    {
        Close();
        m_window = new TMainWin;
        if (size.isValid())
            m_window->resize(size);
        return m_window;
    }
    // Frees the window, if it has not closed itself, and what was left for
    // deferred deletion with it (instances, satellites' parts).
    void Close()
    {
        delete m_window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Shows the window and waits until it is on screen.
    [[nodiscard]] bool Show(std::source_location where = std::source_location::current())
    {
        m_window->show();
        return QTest::qVerify(QTest::qWaitForWindowExposed(m_window), "the window is shown", "", where.file_name(),
                              int(where.line()));
    }
    // Shows the window and waits until it is the active window, with the
    // keyboard focus.
    [[nodiscard]] bool ShowActive(std::source_location where = std::source_location::current())
    {
        m_window->show();
        m_window->activateWindow();
        return QTest::qVerify(QTest::qWaitForWindowActive(m_window), "the window is active", "", where.file_name(),
                              int(where.line()));
    }

    TMainWin *Window() const { return m_window; }
    TNodeModel *Nodes() const { return m_window->Nodes(); }
    QStackedLayout *Stack() const { return Probe::PageStack(m_window); }
    int NodeCount() const { return Nodes()->NodeCount(); }

    // The first node, in the tree's order, with that caption; null when
    // there is none.
    TWebTreeNode *Node(const QString &caption) const
    {
        TWebTreeNode *found = nullptr;
        Nodes()->ForEachNode([&](TWebTreeNode *n, int) {
            if (n->Caption() == caption)
                found = n;
            return !found;
        });
        return found;
    }

    // A read node below parent (none: a root node), captioned with its
    // address unless a caption is given.
    TWebTreeNode *Add(TWebTreeNode *parent, const QString &address, const QString &caption = QString())
    {
        return Nodes()->AddNode(parent, address, caption.isNull() ? address : caption, {});
    }

    // The tree the page on screen makes by navigating, captioned by the
    // pages' titles:
    //   root (http://h) > mid (http://h/m) > sib (http://h/s)
    //                                      > cur (http://h/m/c) > kid (http://h/k)
    // cur is current and holds the window's instance; the other nodes have
    // none.
    [[nodiscard]] bool BuildPageTree(std::source_location where = std::source_location::current())
    {
        m_window->Keeper()->NewInstance(false);
        for (const char *address :
             {"http://h", "http://h/m", "http://h/s", "http://h/m", "http://h/m/c", "http://h/k", "http://h/m/c"})
            Probe::Display(m_window)->DisplayNavigate(QString::fromLatin1(address));
        const QStringList names = {"root", "mid", "sib", "cur", "kid"};
        const QStringList urls = {"http://h", "http://h/m", "http://h/s", "http://h/m/c", "http://h/k"};
        Nodes()->ForEachNode([&](TWebTreeNode *n, int) { Nodes()->SetTitle(n, names.at(urls.indexOf(n->URL()))); });
        TWebTreeNode *current = m_window->CurrentNode();
        return QTest::qVerify(current && current->Caption() == QLatin1String("cur") && NodeCount() == 5,
                              "the page tree is built with cur current", "", where.file_name(), int(where.line()));
    }

private:
    QPointer<TMainWin> m_window;
};

// The fake control behind the instance.
inline FakeBrowserControl *WebOf(TWebFrame *frame) { return TWindowFixture::WebOf(frame); }
