/*
 * Makes UI-layer messages fail the running test. `Guard` sits in front of the earlier message
 * handler, asks `IsUiLayerProblem` about each message and then passes it on.
 */
#include "app/support/ui_warning_guard.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace test_support {
namespace {

QtMessageHandler previousHandler = nullptr;

void Guard(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (IsUiLayerProblem(type, context.category, message)) {
    ADD_FAILURE() << "the UI layer printed: " << qPrintable(message);
  }
  if (previousHandler != nullptr) {
    previousHandler(type, context, message);
  }
}

}  // namespace

bool IsUiLayerProblem(QtMsgType type, const char* category, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) {
    return false;
  }
  const QLatin1String name(category != nullptr ? category : "");
  // Anchored at the start, so a message that merely mentions `QWidget::` further on does not
  // match.
  static const QRegularExpression widgetsMessage(
      QStringLiteral("^(QWidget::|QPainter::|QLayout:|QPixmap:|QImage:|QFont::|QObject::connect|"
                     "QObject::disconnect)"));
  return name == QLatin1String("tarvoneth.app.views") ||
         name.startsWith(QLatin1String("qt.widgets")) || widgetsMessage.match(message).hasMatch();
}

void InstallUiWarningGuard() {
  // Call once: a second call would store `Guard` as its own predecessor, and it would call itself
  // without end.
  previousHandler = qInstallMessageHandler(Guard);
}

}  // namespace test_support
