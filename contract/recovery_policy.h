#pragma once

#include <chrono>

// How the window brings a tunnel back after it died: the pause before each try doubles from
// `firstDelay` up to `maxDelay`, and after `maxTries` failed tries it gives up. The product runs
// with the values below; test builds of the window pass shorter ones.
namespace contract {

struct RecoveryPolicy {
  std::chrono::milliseconds firstDelay{1000};
  std::chrono::milliseconds maxDelay{60000};
  int maxTries = 10;

  // The pause before try `attempt` (1-based).
  constexpr std::chrono::milliseconds delayBefore(int attempt) const {
    std::chrono::milliseconds delay = firstDelay;
    for (int i = 1; i < attempt && delay < maxDelay; ++i) {
      delay *= 2;
    }
    return delay < maxDelay ? delay : maxDelay;
  }
};

}  // namespace contract
