#pragma once

#include <functional>
#include <string>

#include "service/peer.h"

namespace service {

// Decides whether a peer may control the VPN (bring a tunnel up, change it, take it down).
class Authority {
 public:
  virtual ~Authority() = default;

  // Calls `decided` once, now or later from the loop, with the decision and, for a refusal, why
  // (for the journal). It may ask the user first.
  virtual void Check(const Peer& peer,
                     std::function<void(bool allowed, std::string why)> decided) = 0;
};

}  // namespace service
