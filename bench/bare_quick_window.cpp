// The yardstick for the client's window: a bare Qt Quick window with one Text, on the same
// renderer. It prints "first frame" once its window has drawn.
#include <QGuiApplication>
#include <QQuickView>
#include <QUrl>
#include <iostream>

int main(int argc, char** argv) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  QQuickView view;
  view.setSource(QUrl(QStringLiteral("qrc:/bare/Bare.qml")));
  view.resize(400, 600);
  QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [] {
    static bool once = false;
    if (!once) {
      once = true;
      std::cout << "first frame" << std::endl;
    }
  });
  view.show();
  return app.exec();
}
