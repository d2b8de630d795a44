#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <functional>
#include <optional>

#include "app/failures.h"
#include "app/main/agent_client.h"
#include "app/main/tunnel_watch.h"
#include "contract/recovery_policy.h"

namespace app {

// Keeps this window's tunnel: follows it while it is up (the service's watch), and brings it
// back once it died or the VPN service went away. A reconnect tries again and again with growing
// pauses between tries (the policy), waits for a VPN service that went away for up to the
// policy's bound, and ends when a try brings the tunnel back, the user gives up, the tries run
// out, the service refuses the window or stays away. Unless the tunnel came back it then takes
// down what is left (the traffic block held for the tries), except when the program quits.
class TunnelRecovery final : public QObject {
  Q_OBJECT

 public:
  enum class End {
    kRestored,           // a try brought the tunnel back
    kStopped,            // the user gave up
    kTriesRanOut,        // every try failed
    kRefused,            // the VPN service refused a try (the failure says how)
    kServiceStayedAway,  // the VPN service stayed away past the bound
    kAbandoned,          // the program quits: nothing more was asked of the service
  };

  // What one try came to: the tunnel back, or the failure that ended it (none when it simply
  // did not work).
  struct Try {
    bool up = false;
    std::optional<RecoverableFailure> failure;
  };
  using TryOnce = std::function<QCoro::Task<Try>()>;

  TunnelRecovery(AgentClient agent, contract::RecoveryPolicy policy, QObject* parent = nullptr);

  // Follows the tunnel that was just brought up until the service says it died (`lost`). A
  // newer call, forget() or the service going away ends the follow.
  void follow();
  // The tunnel followed so far is no longer this window's concern (a run replaces it).
  void forget();

  // Runs a reconnect to its end. `refusal` receives the refusal for kRefused.
  QCoro::Task<End> run(TryOnce tryOnce, std::optional<RecoverableFailure>* refusal);
  bool running() const { return running_; }

  // The user gives up: the pause ends and no more tries start.
  void stop();
  // The program quits: the reconnect ends at once and asks the service nothing more.
  void abandon();
  void serviceGone();
  void serviceBack();
  bool serviceAway() const { return awaySince_.has_value(); }

 signals:
  // The followed tunnel died (its state, contract tunnel_state).
  void lost(int state);
  // Ends a pause (its timer, the user, the service coming back).
  void wake();

 private:
  // Resumes a pause once, from the event loop: by then whoever woke it has returned.
  struct Sleep {
    TunnelRecovery* self;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> pausing) noexcept { self->sleeper_ = pausing; }
    void await_resume() const noexcept {}
  };
  QCoro::Task<> pause(std::chrono::milliseconds delay);
  void endPause();
  // Waits while the service is away; false when it stayed away past the bound.
  QCoro::Task<bool> waitForService();
  bool over() const { return stopped_ || abandoned_; }

  AgentClient agent_;
  contract::RecoveryPolicy policy_;
  // The follow of the tunnel that is up.
  TunnelWatch watch_;
  bool running_ = false;
  bool stopped_ = false;
  bool abandoned_ = false;
  std::optional<std::chrono::steady_clock::time_point> awaySince_;
  // The pause under way, its time limit, and whether its end is on its way.
  std::coroutine_handle<> sleeper_;
  QTimer pauseTimer_;
  bool pauseEnding_ = false;
};

}  // namespace app
