// The yardstick for the client's window: a bare Qt Widgets window of the same size with one
// label. It prints "first frame" once its window has drawn.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <iostream>

namespace {

// Prints "first frame" after the label's first paint, in the next turn (once it is on screen).
class FirstFrame final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, this, [] { std::cout << "first frame" << std::endl; });
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label(QStringLiteral("Fetching the server list"));
  label.setAlignment(Qt::AlignCenter);
  QFont font = label.font();
  font.setPixelSize(20);
  label.setFont(font);
  label.resize(400, 600);
  FirstFrame firstFrame;
  label.installEventFilter(&firstFrame);
  label.show();
  return app.exec();
}
