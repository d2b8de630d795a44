#pragma once

#include <cstddef>
#include <deque>
#include <functional>

#include "engine/task_runner.h"

namespace engine::testing {

// A task runner that a test turns by hand, so that queued deliveries happen in the same order
// the real event loop gives them.
class ManualTaskRunner final : public TaskRunner {
 public:
  void PostTask(std::function<void()> task) override;

  // One turn: runs the tasks that were queued before the call, not those they post.
  std::size_t RunPending();
  // Turns until nothing is queued; returns the number of tasks run.
  std::size_t RunUntilIdle();

  std::size_t pending() const { return tasks_.size(); }

 private:
  std::deque<std::function<void()>> tasks_;
};

}  // namespace engine::testing
