// The smallest Qt WebEngine browser: one view that opens the address given as
// the first argument. The start-up benchmark compares the browser with it.

#include <QApplication>
#include <QScreen>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    // The same process set-up as the browser's: shared contexts before the
    // application object, then the view shown.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    // A browser window's size (the browser opens at three quarters of the
    // screen): drawing a larger page costs more, so both draw the same area.
    view.resize(view.screen()->availableGeometry().size() * 3 / 4);
    if (argc > 1)
        view.load(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1])));
    view.show();
    return app.exec();
}
