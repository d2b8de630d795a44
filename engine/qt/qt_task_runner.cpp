/*
 * Queues each task on the context object; destroying that object drops pending tasks.
 */
#include "engine/qt/qt_task_runner.h"

#include <QMetaObject>

namespace engine::qt {

void QtTaskRunner::PostTask(std::function<void()> task) {
  QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

}  // namespace engine::qt
