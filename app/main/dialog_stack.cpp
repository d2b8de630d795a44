/*
 * Decides for each dialog whether it is logged, held back, told elsewhere or put on the stack,
 * testing in that order, so a closed stack drops even a dialog that ends the program.
 */
#include "app/main/dialog_stack.h"

#include <QLoggingCategory>
#include <utility>

#include "app/main/main_log.h"

namespace app {

void DialogStack::show(const QString& title, const QString& message, bool isExit) {
  if (closed_) {
    qCDebug(lcMain).noquote() << QStringLiteral("quitting, not shown: ") + message;
    return;
  }
  if (holding_ && !isExit) {
    held_.append({title, message, isExit});
    return;
  }
  // A dialog that ends the program is never only a notification.
  if (!isExit && tellElsewhere_ && tellElsewhere_(title, message)) {
    qCDebug(lcMain).noquote() << QStringLiteral("told by a notification: ") + message;
    return;
  }
  dialogs_.append({title, message, isExit});
  emit changed();
}

void DialogStack::dismiss() {
  if (!dialogs_.isEmpty()) {
    dialogs_.removeLast();
    emit changed();
  }
}

std::optional<Dialog> DialogStack::top() const {
  return dialogs_.isEmpty() ? std::nullopt : std::optional<Dialog>(dialogs_.last());
}

QList<Dialog> DialogStack::release() {
  // Shows nothing itself: the caller gets the waiting dialogs in the order they were asked for,
  // and `held_` is left empty.
  holding_ = false;
  return std::exchange(held_, {});
}

}  // namespace app
