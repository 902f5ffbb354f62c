#pragma once

#include "resources/schemehandler.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/webframe.h"

#include <QApplication>
#include <QTest>
#include <QWebEnginePage>

// The page's vertical scroll offset as its document reads it (window.scrollY),
// or -1 when the page does not answer in time. QWebEnginePage::scrollPosition
// follows the compositor's frames, which a page may not get for a while when
// the engine's GPU context fails to start on a loaded machine; the document's
// own offset does not wait for them.
inline int PageScrollY(QWebEnginePage *page, int timeoutMs = 5000)
{
    int y = -1;
    bool answered = false;
    page->runJavaScript(QStringLiteral("window.scrollY"), [&](const QVariant &value) {
        y = value.toInt();
        answered = true;
    });
    QTest::qWaitFor([&answered] { return answered; }, timeoutMs);
    return y;
}

// main() of a test that drives the real engine: the res scheme must be
// registered and GL contexts shared before the application object exists.
#define VL_ENGINE_TEST_MAIN(TestClass)                                                                        \
    int main(int argc, char **argv)                                                                           \
    {                                                                                                         \
        Builtin::RegisterScheme();                                                                            \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                           \
        QApplication app(argc, argv);                                                                         \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                              \
        TWebFrame::ControlFactory = CreateEngineControl;                                                      \
        TestClass test;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                            \
        return QTest::qExec(&test, argc, argv);                                                               \
    }
