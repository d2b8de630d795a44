#pragma once

#include <ostream>

#include "service/authority.h"
#include "service/posix/loop_bus.h"

namespace service::posix {

// The action a window needs to control the VPN (its defaults are in the package's policy file).
inline constexpr const char* kControlAction = "com.tarvoneth.vpn.control";

// polkit's decision over the system bus (sd-bus): CheckAuthorization for kControlAction with the
// peer as a unix-process subject (pid, start time, uid), allowing the desktop's polkit agent to
// ask the user. polkit's "no" (or the user's cancel) is a refusal; no system bus, no polkitd on
// it, a bus error, an answer that cannot be read or none in time is no decision at all
// (unavailable), which allows nothing either.
class PolkitAuthority final : public Authority {
 public:
  explicit PolkitAuthority(LoopBus& bus) : bus_(bus) {}

  void Check(const Peer& peer, Decided decided) override;

 private:
  LoopBus& bus_;
};

}  // namespace service::posix
