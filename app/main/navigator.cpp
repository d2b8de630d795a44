#include "app/main/navigator.h"

#include <utility>

namespace app {

QCoro::Task<QVariant> Navigator::push(QObject* page) {
  auto opening = std::make_shared<Opening>();
  open_.push_back(opening);
  emit depthChanged();
  emit pushRequested(page);
  const QVariant result = co_await Closed{opening.get()};
  co_return result;
}

void Navigator::pop(const QVariant& result) {
  if (open_.empty()) {
    return;
  }
  const std::shared_ptr<Opening> closing = std::move(open_.back());
  open_.pop_back();
  closing->result = result;
  closing->closed = true;
  emit depthChanged();
  emit popRequested();
  // The opener goes on from the event loop, once whoever closed the page (a click on it, as a
  // rule) has returned.
  QMetaObject::invokeMethod(
      this,
      [closing] {
        if (const auto opener = std::exchange(closing->opener, {})) {
          opener.resume();
        }
      },
      Qt::QueuedConnection);
}

}  // namespace app
