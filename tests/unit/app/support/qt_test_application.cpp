#include "app/support/qt_test_application.h"

#include <memory>

namespace test_support {

namespace {

const char* capturedCategory = nullptr;
QStringList capturedLines;
QtMessageHandler handlerBeforeCapture = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if ((type == QtDebugMsg || type == QtInfoMsg) && context.category != nullptr &&
      capturedCategory != nullptr && qstrcmp(context.category, capturedCategory) == 0) {
    capturedLines.append(message);
    return;
  }
  // Warnings and errors go where they went before (a guard watching for UI-layer warnings).
  if (type != QtDebugMsg && type != QtInfoMsg && handlerBeforeCapture != nullptr) {
    handlerBeforeCapture(type, context, message);
  }
}

}  // namespace

void ensureQtApplication() {
  // The system locale is Korean for every test, whatever the machine's: Qt reads its name from
  // these variables when it first needs it.
  qunsetenv("LC_ALL");
  qunsetenv("LC_MESSAGES");
  qputenv("LANG", "ko_KR.UTF-8");
  static int argc = 1;
  static char name[] = "tarvoneth-tests";
  static char* argv[] = {name, nullptr};
  static const auto application = std::make_unique<QCoreApplication>(argc, argv);
}

LogCapture::LogCapture(const char* category) {
  capturedCategory = category;
  capturedLines.clear();
  previous_ = qInstallMessageHandler(capture);
  handlerBeforeCapture = previous_;
}

LogCapture::~LogCapture() {
  qInstallMessageHandler(previous_);
  capturedCategory = nullptr;
  handlerBeforeCapture = nullptr;
}

QStringList LogCapture::lines() const {
  return capturedLines;
}

}  // namespace test_support
