#include "service/posix/polkit_authority.h"

#include <chrono>
#include <memory>

namespace service::posix {
namespace {

// Long enough for a person to answer the polkit agent's password prompt.
constexpr std::uint64_t kCheckTimeoutMicroseconds = 120ull * 1000 * 1000;
constexpr std::uint32_t kAllowUserInteraction = 1;

// One pending check; freed with its bus slot, which runs `decided` if no answer came.
struct PendingCheck {
  std::function<void(bool, std::string)> decided;

  void Decide(bool allowed, std::string why) {
    if (decided) {
      std::exchange(decided, nullptr)(allowed, std::move(why));
    }
  }
};

int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto& check = *static_cast<PendingCheck*>(userdata);
  if (sd_bus_message_is_method_error(reply, nullptr) > 0) {
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    check.Decide(false, std::string("polkit: ") + (error && error->name ? error->name : "error") +
                            (error && error->message ? std::string(": ") + error->message : ""));
    return 0;
  }
  int authorized = 0;
  int challenge = 0;
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, "bba{ss}") < 0 ||
      sd_bus_message_read(reply, "bb", &authorized, &challenge) < 0) {
    check.Decide(false, "polkit's answer could not be read");
    return 0;
  }
  check.Decide(authorized != 0, authorized != 0 ? "" : "polkit refused it");
  return 0;
}

void OnSlotFreed(void* userdata) {
  std::unique_ptr<PendingCheck> check(static_cast<PendingCheck*>(userdata));
  check->Decide(false, "the system bus went away before polkit answered");
}

}  // namespace

void PolkitAuthority::Check(const Peer& peer,
                            std::function<void(bool allowed, std::string why)> decided) {
  sd_bus* bus = bus_.Get();
  if (bus == nullptr) {
    decided(false, "no system bus to ask polkit on");
    return;
  }
  sd_bus_message* call = nullptr;
  int result = sd_bus_message_new_method_call(
      bus, &call, "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
      "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization");
  if (result >= 0) {
    result = sd_bus_message_append(call, "(sa{sv})", "unix-process", 3, "pid", "u", peer.pid,
                                   "start-time", "t", peer.startTime, "uid", "i",
                                   static_cast<std::int32_t>(peer.uid));
  }
  if (result >= 0) {
    result = sd_bus_message_append(call, "sa{ss}us", kControlAction, 0, kAllowUserInteraction, "");
  }
  auto check = std::make_unique<PendingCheck>(PendingCheck{std::move(decided)});
  sd_bus_slot* slot = nullptr;
  if (result >= 0) {
    result = sd_bus_call_async(bus, &slot, call, &OnReply, check.get(), kCheckTimeoutMicroseconds);
  }
  sd_bus_message_unref(call);
  if (result < 0) {
    check->Decide(false, "polkit could not be asked");
    return;
  }
  // The slot lives with the bus until the answer came; it owns the pending check from here.
  sd_bus_slot_set_destroy_callback(slot, &OnSlotFreed);
  sd_bus_slot_set_floating(slot, 1);
  sd_bus_slot_unref(slot);
  check.release();
  bus_.Rearm();
}

}  // namespace service::posix
