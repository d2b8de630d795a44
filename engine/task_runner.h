#pragma once

#include <functional>

namespace engine {

// Runs tasks on the UI thread in a later turn of its event loop, in the order they were posted.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void PostTask(std::function<void()> task) = 0;
};

}  // namespace engine
