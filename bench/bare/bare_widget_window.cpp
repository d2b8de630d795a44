// The yardstick for the client's window: a bare Qt Widgets window of the same size with one
// label. It prints "first frame" once its window has drawn. With `--https URL` it then makes one
// HTTPS request to URL (its answer or failure unread): the floor of a window that speaks to a
// web service, since the TLS library comes with the first request.
#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <iostream>

namespace {

// Prints "first frame" after the label's first paint, in the next turn (once it is on screen),
// then makes the request, if there is one.
class FirstFrame final : public QObject {
 public:
  explicit FirstFrame(QUrl request) : request_(std::move(request)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] {
        std::cout << "first frame" << std::endl;
        if (request_.isValid()) {
          manager_.get(QNetworkRequest(request_));
        }
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QUrl request_;
  QNetworkAccessManager manager_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  const qsizetype https = arguments.indexOf(QStringLiteral("--https"));
  const QUrl request =
      https > 0 && https + 1 < arguments.size() ? QUrl(arguments[https + 1]) : QUrl();
  QLabel label(QStringLiteral("Fetching the server list"));
  label.setAlignment(Qt::AlignCenter);
  QFont font = label.font();
  font.setPixelSize(20);
  label.setFont(font);
  label.resize(400, 600);
  FirstFrame firstFrame(request);
  label.installEventFilter(&firstFrame);
  label.show();
  return app.exec();
}
