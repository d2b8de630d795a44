#pragma once

#include <functional>
#include <string>

#include "service/peer.h"

namespace service {

// Decides whether a peer may control the VPN (bring a tunnel up, change it, take it down).
class Authority {
 public:
  enum class Decision {
    kAllowed,
    kRefused,
    // No decision could be had (no bus, the authority gone or failing): nothing is allowed,
    // and asking again later may well answer.
    kUnavailable,
  };
  using Decided = std::function<void(Decision decision, std::string why)>;

  virtual ~Authority() = default;

  // Calls `decided` once, now or later from the loop, with the decision and, unless allowed,
  // why (for the journal). It may ask the user first, and then waits for the user's answer.
  virtual void Check(const Peer& peer, Decided decided) = 0;
};

}  // namespace service
