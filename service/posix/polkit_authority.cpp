#include "service/posix/polkit_authority.h"

#include <chrono>
#include <memory>
#include <string_view>

namespace service::posix {
namespace {

// Long enough for a person to answer the polkit agent's password prompt.
constexpr std::uint64_t kCheckTimeoutMicroseconds = 120ull * 1000 * 1000;
constexpr std::uint32_t kAllowUserInteraction = 1;

using Decision = Authority::Decision;

// One pending check; freed with its bus slot, which runs `decided` if no answer came.
struct PendingCheck {
  Authority::Decided decided;

  void Decide(Decision decision, std::string why) {
    if (decided) {
      std::exchange(decided, nullptr)(decision, std::move(why));
    }
  }
};

// polkit's own errors are its answer (the user cancelled the prompt, the subject is not
// allowed); the bus's (no polkitd, no reply, a disconnect) mean nobody answered.
bool IsPolkitAnswer(const char* errorName) {
  return errorName != nullptr &&
         std::string_view(errorName).starts_with("org.freedesktop.PolicyKit1.Error.");
}

int OnReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto& check = *static_cast<PendingCheck*>(userdata);
  if (sd_bus_message_is_method_error(reply, nullptr) > 0) {
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    const char* name = error ? error->name : nullptr;
    check.Decide(IsPolkitAnswer(name) ? Decision::kRefused : Decision::kUnavailable,
                 std::string("polkit: ") + (name ? name : "error") +
                     (error && error->message ? std::string(": ") + error->message : ""));
    return 0;
  }
  int authorized = 0;
  int challenge = 0;
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, "bba{ss}") < 0 ||
      sd_bus_message_read(reply, "bb", &authorized, &challenge) < 0) {
    check.Decide(Decision::kUnavailable, "polkit's answer could not be read");
    return 0;
  }
  check.Decide(authorized != 0 ? Decision::kAllowed : Decision::kRefused,
               authorized != 0 ? "" : "polkit refused it");
  return 0;
}

void OnSlotFreed(void* userdata) {
  std::unique_ptr<PendingCheck> check(static_cast<PendingCheck*>(userdata));
  check->Decide(Decision::kUnavailable, "the system bus went away before polkit answered");
}

}  // namespace

void PolkitAuthority::Check(const Peer& peer, Decided decided) {
  sd_bus* bus = bus_.Get();
  if (bus == nullptr) {
    decided(Decision::kUnavailable, "no system bus to ask polkit on");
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
    check->Decide(Decision::kUnavailable, "polkit could not be asked");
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
