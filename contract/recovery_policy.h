#pragma once

#include <chrono>

// How the window brings a tunnel back after it died: the pause before each try doubles from
// `firstDelay` up to `maxDelay`, and after `maxTries` failed tries it gives up. While the VPN
// service is away (stopped for an upgrade, restarted, crashed) the window waits for it for up to
// `serviceAwayLimit`: the service unit's stop timeout (45 s) and a start. The product runs with
// the values below; test builds of the window pass shorter ones.
namespace contract {

struct RecoveryPolicy {
  std::chrono::milliseconds firstDelay{1000};
  std::chrono::milliseconds maxDelay{60000};
  int maxTries = 10;
  std::chrono::milliseconds serviceAwayLimit{90000};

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
