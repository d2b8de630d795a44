#include "service/posix/tunnel_health_monitor.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "service/posix/dns_check.h"
#include "service/posix/handshake_query.h"
#include "service/posix/network_change_watch.h"
#include "service/posix/process_exit_watch.h"
#include "service/posix/sleep_watch.h"

namespace service::posix {
namespace {

using Clock = std::chrono::system_clock;

std::string Seconds(std::chrono::milliseconds age) {
  const auto tenths = age.count() / 100;
  return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") +
         " s";
}

}  // namespace

// Everything one Start watches; it goes as a whole with Stop, a new Start or the loss.
struct TunnelHealthMonitor::Watch {
  Target target;
  Lost lost;
  bool failed = false;
  // The handshake's age counts from here when the handshake is older: the start, or the latest
  // active check that was answered.
  Clock::time_point since = Clock::now();
  // When the handshake could not be read: the time of the active check that stands in for it.
  agent::posix::LoopWatch unreadCheckDue;
  std::unique_ptr<ProcessExitWatch> program;
  std::unique_ptr<NetworkChangeWatch> network;
  std::unique_ptr<SleepWatch> sleep;
  std::unique_ptr<HandshakeQuery> handshake;
  agent::posix::LoopWatch handshakeDue;
  std::unique_ptr<DnsCheck> check;
};

TunnelHealthMonitor::TunnelHealthMonitor(agent::posix::EpollLoop& loop, LoopBus& bus,
                                         ServiceLog& log, HealthSettings settings,
                                         std::filesystem::path controlFolder)
    : loop_(loop),
      log_(log),
      bus_(bus),
      settings_(settings),
      controlFolder_(std::move(controlFolder)) {}

TunnelHealthMonitor::~TunnelHealthMonitor() = default;

void TunnelHealthMonitor::Start(const Target& target, Lost lost) {
  Stop();
  watch_ = std::make_shared<Watch>();
  Watch& watch = *watch_;
  watch.target = target;
  watch.lost = std::move(lost);
  const std::string& name = target.interfaceName;
  log_.Info() << "watching the health of " << name << " (tunnel program " << target.program.pid
              << ")";

  watch.program = std::make_unique<ProcessExitWatch>(loop_, target.program, [this, &watch] {
    Fail(watch, "the tunnel program (pid " + std::to_string(watch.target.program.pid) + ") ended");
  });
  if (watch.program->error() != 0) {
    log_.Warning() << "cannot watch the tunnel program: " << std::strerror(watch.program->error());
  }
  watch.network =
      std::make_unique<NetworkChangeWatch>(loop_, name, [this, &watch](NetworkChange change) {
        switch (change) {
          case NetworkChange::kLinkGone:
            Fail(watch, "the interface " + watch.target.interfaceName + " is gone");
            break;
          case NetworkChange::kLinkDown:
            Fail(watch, "the interface " + watch.target.interfaceName + " is down");
            break;
          case NetworkChange::kDefaultRoute:
            Check(watch, "the default route changed");
            break;
          case NetworkChange::kNone:
            break;
        }
      });
  if (watch.network->error() != 0) {
    log_.Warning() << "cannot watch the network's changes: "
                   << std::strerror(watch.network->error());
  }
  watch.sleep = std::make_unique<SleepWatch>(
      bus_, [this, &watch] { Check(watch, "the machine resumed from sleep"); });
  if (watch.sleep->error() != 0) {
    log_.Warning() << "cannot watch for a resume from sleep: "
                   << std::strerror(-watch.sleep->error());
  }
  QueryHandshake(watch);
}

void TunnelHealthMonitor::Stop() {
  watch_.reset();
}

void TunnelHealthMonitor::QueryHandshake(Watch& watch) {
  watch.handshakeDue.Reset();
  watch.handshake = QueryLatestHandshake(
      loop_, controlFolder_, watch.target.interfaceName, settings_.activeCheckTimeout,
      [this, &watch](std::optional<WallTime> latest) { OnHandshake(watch, latest); });
}

void TunnelHealthMonitor::OnHandshake(Watch& watch, const std::optional<WallTime>& latest) {
  watch.handshake.reset();
  if (!latest) {
    // Not a loss, and no check at once: a reader that fails at every try (no control socket,
    // no WireGuard in the kernel) would otherwise check, read and fail again without pause.
    // The check waits a keepalive period at least, and comes once an interval while no read
    // succeeds; the read is tried again after it.
    const auto due = std::max(Clock::now() + settings_.keepalivePeriod,
                              watch.since + settings_.unreadCheckInterval);
    watch.unreadCheckDue = loop_.After(
        std::max(std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()),
                 std::chrono::milliseconds(0)),
        [this, &watch] { Check(watch, "no handshake could be read"); });
    return;
  }
  // A handshake of 0 (none yet) or one before the start counts from the start.
  const Clock::time_point base = std::max(*latest, watch.since);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      base + settings_.handshakeMaxAge - Clock::now());
  if (left.count() > 0) {
    // Read again when it would be too old: a renewed handshake moves the time on.
    watch.handshakeDue = loop_.After(left, [this, &watch] { QueryHandshake(watch); });
    return;
  }
  Check(watch, "the latest handshake is older than " + Seconds(settings_.handshakeMaxAge));
}

void TunnelHealthMonitor::Check(Watch& watch, const std::string& reason) {
  if (watch.failed || watch.check) {
    return;  // a check under way answers this reason too
  }
  log_.Info() << "checking " << watch.target.interfaceName << ": " << reason;
  watch.handshakeDue.Reset();
  watch.unreadCheckDue.Reset();
  watch.handshake.reset();
  watch.check = std::make_unique<DnsCheck>(
      loop_, watch.target.interfaceName, watch.target.dnsAddress, settings_.activeCheckTimeout,
      [this, &watch](bool alive, const std::string& why) { OnChecked(watch, alive, why); });
}

void TunnelHealthMonitor::OnChecked(Watch& watch, bool alive, const std::string& why) {
  watch.check.reset();
  if (!alive) {
    Fail(watch, why);
    return;
  }
  log_.Info() << watch.target.interfaceName << " answered its check";
  watch.since = Clock::now();
  QueryHandshake(watch);
}

void TunnelHealthMonitor::Fail(Watch& watch, const std::string& why) {
  if (watch.failed) {
    return;
  }
  watch.failed = true;
  log_.Warning() << "the tunnel " << watch.target.interfaceName << " is lost: " << why;
  // Told in a turn of its own: the watch is released there, outside the callbacks of its parts.
  loop_.Post([this, weak = std::weak_ptr<Watch>(watch_), why] {
    const std::shared_ptr<Watch> current = weak.lock();
    if (!current || current != watch_) {
      return;  // stopped or replaced meanwhile
    }
    Lost lost = std::move(current->lost);
    watch_.reset();
    lost(why);
  });
}

}  // namespace service::posix
