#pragma once

#include <QObject>

#include "engine/task_runner.h"

namespace engine::qt {

// Runs tasks on the UI thread in a later turn of Qt's event loop (queued, never a direct call).
class QtTaskRunner final : public TaskRunner {
 public:
  explicit QtTaskRunner(QObject* context) : context_(context) {}
  void PostTask(std::function<void()> task) override;

 private:
  QObject* context_;
};

}  // namespace engine::qt
