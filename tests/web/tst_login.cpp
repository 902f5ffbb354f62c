// The log-in dialog of a browser instance: modal to its own window, never
// for a page that is not on screen, never again for a site right after the
// user cancelled it, and an instance released while its dialog runs is
// deleted only after the engine's request has its answer.

#include "support/fakebrowsercontrol.h"
#include "support/recordingdisplay.h"
#include "web/logindialog.h"
#include "web/webframe.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using LoginRequest = IBrowserEvents::LoginRequest;

class TestLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TWebFrame::ControlFactory = FakeBrowserControl::factory(); }
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 300);
        auto *layout = new QVBoxLayout(m_window.get());
        m_windowButton = new QPushButton(u"in the page's window"_s, m_window.get());
        layout->addWidget(m_windowButton);
        m_frame = new TWebFrame(m_window.get());
        m_frame->SetWebDisplay(&m_display);
        layout->addWidget(m_frame);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_dialogs = 0;
    }
    void cleanup()
    {
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void dialogBlocksOnlyItsWindow();
    void pageNotOnScreenIsCancelled();
    void siteAskingAgainAfterCancel();
    void releasedWhileAsking();

private:
    // Asks through the frame as the engine's request does; whenever a
    // dialog shows, answer runs in it (from the dialog's own loop).
    bool ask(const LoginRequest &request, const std::function<void(TLoginDialog *)> &answer)
    {
        QTimer poll;
        QPointer<TLoginDialog> seen;
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<TLoginDialog *>(w);
                if (dialog && dialog->isVisible() && dialog != seen) {
                    seen = dialog;
                    ++m_dialogs;
                    answer(dialog);
                    return;
                }
            }
        });
        poll.start(10);
        QString user, password;
        const bool ok = m_frame->Web1Login(m_frame->Web1(), request, user, password);
        m_user = ok ? user : QString();
        return ok;
    }
    static void accept(TLoginDialog *dialog)
    {
        dialog->edtUser->setText(u"ann"_s);
        dialog->edtPassword->setText(u"secret"_s);
        dialog->accept();
    }
    static void cancel(TLoginDialog *dialog) { dialog->reject(); }
    // A click as the window system delivers it, which a modal dialog may
    // keep from its window.
    static void clickThroughWindow(QWidget *button)
    {
        QWindow *window = button->window()->windowHandle();
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapTo(button->window(), button->rect().center()));
    }

    const LoginRequest m_site{ u"http://127.0.0.1:8080"_s, u"Realm"_s, false };
    std::unique_ptr<QWidget> m_window;
    QPushButton *m_windowButton = nullptr;
    QPointer<TWebFrame> m_frame;
    RecordingDisplay m_display;
    int m_dialogs = 0;
    QString m_user;
};

void TestLogin::dialogBlocksOnlyItsWindow()
{
    QWidget other;
    auto *otherButton = new QPushButton(u"in another window"_s, &other);
    other.resize(200, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    int otherClicks = 0;
    int windowClicks = 0;
    connect(otherButton, &QPushButton::clicked, this, [&otherClicks] { ++otherClicks; });
    connect(m_windowButton, &QPushButton::clicked, this, [&windowClicks] { ++windowClicks; });

    QString shown;
    QVERIFY(ask(m_site, [&](TLoginDialog *dialog) {
        shown = dialog->lblSite->text();
        QCOMPARE(dialog->parentWidget(), m_window.get());
        // Clicks while the dialog is open: the other window takes them, the
        // page's window does not.
        clickThroughWindow(otherButton);
        clickThroughWindow(m_windowButton);
        accept(dialog);
    }));
    QCOMPARE(m_dialogs, 1);
    QCOMPARE(m_user, u"ann"_s);
    QVERIFY(shown.contains(u"http://127.0.0.1:8080"_s));
    QVERIFY(shown.contains(u"Realm"_s));
    QCOMPARE(otherClicks, 1);
    QCOMPARE(windowClicks, 0);
}

void TestLogin::pageNotOnScreenIsCancelled()
{
    // Parked: hidden by the page stack.
    m_frame->hide();
    QVERIFY(!ask(m_site, accept));
    QCOMPARE(m_dialogs, 0);
    // Shown again, it may ask.
    m_frame->show();
    QVERIFY(ask(m_site, accept));
    QCOMPARE(m_dialogs, 1);
}

void TestLogin::siteAskingAgainAfterCancel()
{
    QVERIFY(!ask(m_site, cancel));
    QCOMPARE(m_dialogs, 1);
    // The page asks again at once, and again: Cancel, without a dialog.
    QVERIFY(!ask(m_site, accept));
    QVERIFY(!ask(m_site, accept));
    QCOMPARE(m_dialogs, 1);
    // Another site, or the proxy, is asked about.
    QVERIFY(ask({ u"http://127.0.0.1:8081"_s, u"Realm"_s, false }, accept));
    QVERIFY(ask({ u"127.0.0.1"_s, u"Proxy"_s, true }, accept));
    QCOMPARE(m_dialogs, 3);
    // Once the user acts on the page (or asks for a page), the site may ask.
    QVERIFY(!ask(m_site, cancel));
    QCOMPARE(m_dialogs, 4);
    m_frame->Web1UserInput(m_frame->Web1());
    QVERIFY(ask(m_site, accept));
    QCOMPARE(m_dialogs, 5);
    QVERIFY(!ask(m_site, cancel));
    m_frame->Refresh();
    QVERIFY(ask(m_site, accept));
    QCOMPARE(m_dialogs, 7);
}

void TestLogin::releasedWhileAsking()
{
    bool aliveInDialog = false;
    QVERIFY(!ask(m_site, [&](TLoginDialog *) {
        // The node lets its instance go while the dialog runs (a tree
        // command, the budget of live instances), and the dialog's loop
        // handles deferred deletions.
        m_frame->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveInDialog = !m_frame.isNull();
    }));
    // The dialog closed by itself, the request was answered by a frame
    // still whole, and the frame goes afterwards.
    QCOMPARE(m_dialogs, 1);
    QVERIFY(aliveInDialog);
    QVERIFY(m_frame);
    QTRY_VERIFY(!m_frame);
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
