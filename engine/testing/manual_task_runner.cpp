/*
 * Keeps posted tasks in a first-in, first-out queue that moves only when a caller turns it.
 */
#include "engine/testing/manual_task_runner.h"

#include <utility>

namespace engine::testing {

void ManualTaskRunner::PostTask(std::function<void()> task) {
  tasks_.push_back(std::move(task));
}

std::size_t ManualTaskRunner::RunPending() {
  // Fixed before the loop, since a running task may add to tasks_.
  std::size_t count = tasks_.size();
  for (std::size_t i = 0; i < count; ++i) {
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    task();
  }
  return count;
}

std::size_t ManualTaskRunner::RunUntilIdle() {
  std::size_t total = 0;
  while (!tasks_.empty()) {
    total += RunPending();
  }
  return total;
}

}  // namespace engine::testing
