/*
 * Watches a tunnel that is up and runs the reconnect loop once it is lost. The loop is a coroutine
 * that sleeps in pause(); the timer, stop(), abandon() and news of the service all emit wake,
 * which only ends the sleep. What happens next is decided by the flags and awaySince_, read after
 * each resume. Since this object may be destroyed during an await, the coroutines test a QPointer
 * before they touch members again.
 */
#include "app/main/tunnel_recovery.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <utility>

#include "app/main/main_log.h"
#include "contract/agent_contract.h"

namespace app {
namespace {

namespace tunnel_state = contract::agent_channel::tunnel_state;

// The VPN service refused the window, or this computer would not take the configuration:
// asking again would not help.
bool IsRefusal(RecoverableFailure::Kind kind) {
  using Kind = RecoverableFailure::Kind;
  return kind == Kind::kNotAuthorized || kind == Kind::kInUse || kind == Kind::kBlockFailed ||
         kind == Kind::kConfigNotWritten;
}

}  // namespace

// The agent is copied into agent_ before it is moved into watch_. This relies on agent_ being
// declared before watch_ in the class.
TunnelRecovery::TunnelRecovery(AgentClient agent, contract::RecoveryPolicy policy, QObject* parent)
    : QObject(parent), agent_(agent), policy_(policy), watch_(std::move(agent)) {
  pauseTimer_.setSingleShot(true);
  connect(&pauseTimer_, &QTimer::timeout, this, &TunnelRecovery::wake);
  connect(this, &TunnelRecovery::wake, this, &TunnelRecovery::endPause);
  connect(&watch_, &TunnelWatch::changed, this, [this](int state) {
    if (state != tunnel_state::kUp) {
      // Stopped before the signal, so a receiver that calls follow() at once keeps its new watch.
      watch_.stop();
      emit lost(state);
    }
  });
}

void TunnelRecovery::follow() {
  watch_.start(tunnel_state::kUp);
}

void TunnelRecovery::forget() {
  watch_.stop();
}

void TunnelRecovery::stop() {
  stopped_ = true;
  emit wake();
}

void TunnelRecovery::abandon() {
  abandoned_ = true;
  watch_.stop();
  emit wake();
}

void TunnelRecovery::serviceGone() {
  watch_.stop();
  // Repeated news keeps the first time, so the bound runs from when the service first went away.
  if (!awaySince_) {
    awaySince_ = std::chrono::steady_clock::now();
  }
  emit wake();
}

void TunnelRecovery::serviceBack() {
  awaySince_.reset();
  emit wake();
}

QCoro::Task<> TunnelRecovery::pause(std::chrono::milliseconds delay) {
  pauseTimer_.start(delay);
  co_await Sleep{this};
  // After an early wake the timer is still running and would emit a stray wake later.
  pauseTimer_.stop();
}

// The order of the test matters: with no sleeper the flag stays false. Set without a pause to end,
// it would block the end of the next one.
void TunnelRecovery::endPause() {
  // Several wakes may come in one turn (the service back, the timer): the pause ends once. A
  // posted call dies with this object, so it never reaches a pause that is gone.
  if (!sleeper_ || std::exchange(pauseEnding_, true)) {
    return;
  }
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Flag and handle are cleared before the resume, because the resumed coroutine may enter
        // its next pause before resume() returns.
        pauseEnding_ = false;
        if (const auto pausing = std::exchange(sleeper_, {})) {
          pausing.resume();
        }
      },
      Qt::QueuedConnection);
}

QCoro::Task<bool> TunnelRecovery::waitForService() {
  QPointer<TunnelRecovery> self(this);
  while (self && awaySince_ && !over()) {
    const auto away = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - *awaySince_);
    if (away >= policy_.serviceAwayLimit) {
      co_return false;
    }
    qCDebug(lcMain).noquote() << QStringLiteral(
                                     "reconnect: waiting for the VPN service (%1 ms at most)")
                                     .arg((policy_.serviceAwayLimit - away).count());
    // Sleeps for what is left of the bound; any wake leads back to the loop's checks. True also
    // comes back after a stop or abandon, so the caller has to check those itself.
    co_await pause(policy_.serviceAwayLimit - away);
  }
  co_return true;
}

QCoro::Task<TunnelRecovery::End> TunnelRecovery::run(TryOnce tryOnce,
                                                     std::optional<RecoverableFailure>* refusal) {
  QPointer<TunnelRecovery> self(this);
  running_ = true;
  // Only a stop is forgotten between runs; abandoned_ stays set, so a later run ends as
  // kAbandoned.
  stopped_ = false;
  // The tries change the tunnel's state themselves, which must not be told as another loss.
  watch_.stop();
  const auto guard = qScopeGuard([self] {
    if (self) {
      self->running_ = false;
    }
  });

  End end = End::kTriesRanOut;
  for (int attempt = 1; attempt <= policy_.maxTries; ++attempt) {
    const auto delay = policy_.delayBefore(attempt);
    qCDebug(lcMain).noquote() << QStringLiteral("reconnect: try %1 of %2 in %3 ms")
                                     .arg(attempt)
                                     .arg(policy_.maxTries)
                                     .arg(delay.count());
    co_await pause(delay);
    if (self && !over() && !co_await waitForService()) {
      end = End::kServiceStayedAway;
      break;
    }
    if (!self || abandoned_) {
      co_return End::kAbandoned;
    }
    if (stopped_) {
      end = End::kStopped;
      break;
    }
    const Try tried = co_await tryOnce();
    if (!self || abandoned_) {
      co_return End::kAbandoned;
    }
    if (tried.up) {
      qCDebug(lcMain) << "reconnect: the tunnel is back";
      co_return End::kRestored;
    }
    if (tried.failure) {
      qCDebug(lcMain).noquote() << QStringLiteral("reconnect: ") + tried.failure->text();
      if (IsRefusal(tried.failure->kind())) {
        *refusal = tried.failure;
        end = End::kRefused;
        break;
      }
      if (tried.failure->kind() == RecoverableFailure::Kind::kServiceUnavailable) {
        // Gone between the window's last news of it and this try: a try that could not be
        // made is not counted, the wait for the service bounds it.
        serviceGone();
        // If try 3 could not be made, attempt drops to 2 and the loop makes it 3 again, with the
        // same delay.
        --attempt;
      }
    }
  }
  // Covers a stop that came during the last try or one that was refused: the user's choice
  // replaces the other end.
  if (stopped_) {
    end = End::kStopped;
  }

  qCDebug(lcMain).noquote() << (end == End::kStopped
                                    ? QStringLiteral("reconnect: stopped by the user")
                                    : QStringLiteral("reconnect: giving up"));
  try {
    co_await agent_.removeTunnel();
  } catch (const RecoverableFailure& failure) {
    qCDebug(lcMain).noquote() << QStringLiteral("Exception: ") + failure.text();
  }
  // The program may have begun to quit while removeTunnel was awaited.
  co_return self&& abandoned_ ? End::kAbandoned : end;
}

}  // namespace app
