#include "app/main/navigator.h"

#include <QCoroSignal>

namespace app {

QCoro::Task<QVariant> Navigator::push(QObject* page) {
  ++depth_;
  emit depthChanged();
  emit pushRequested(page);
  const auto result = co_await qCoro(this, &Navigator::pageClosed);
  co_return result;
}

void Navigator::pop(const QVariant& result) {
  if (depth_ == 0) {
    return;
  }
  --depth_;
  emit depthChanged();
  emit popRequested();
  emit pageClosed(result);
}

}  // namespace app
