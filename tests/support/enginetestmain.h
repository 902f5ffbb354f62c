#pragma once

#include "resources/schemehandler.h"
#include "web/engine/restrictedwebbrowser.h"
#include "web/webframe.h"

#include <QApplication>
#include <QTest>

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
