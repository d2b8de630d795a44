#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "app/connect_answer.h"
#include "app/controller_client.h"
#include "app/failures.h"
#include "app/main/agent_client.h"
#include "app/model/device_info.h"
#include "app/model/server.h"

namespace app {

// One try at bringing this window's tunnel up: the controller's grant ("connect/active"), the
// configuration written for it ("modifyTunnel"), the tunnel started ("toggleTunnel") and the
// probe answered through it. The user's connect and a reconnect's every try are this same run;
// what each makes of the outcome (dialogs, take-downs, another try) is theirs.
class TunnelRun {
 public:
  // The part of the run where it stopped.
  enum class Step { kController, kTunnel, kProbe };

  struct Outcome {
    enum class Result {
      kUp,           // the probe answered 200
      kRefused,      // the controller refused the grant: `answer.message` says why
      kServerError,  // the controller failed: `answer.status` and `answer.reasonPhrase`
      kNotWritten,   // the service wrote no configuration for the grant
      kNotStarted,   // the tunnel did not come up
      kProbeFailed,  // the probe answered another status: the tunnel is up but does not work
      kFailed,       // a recoverable failure at `step` (`failure`)
    };
    Result result = Result::kFailed;
    Step step = Step::kController;
    ConnectAnswer answer;
    std::optional<RecoverableFailure> failure;
    // The run's own "toggleTunnel" brought a tunnel up, which is still up unless the result is
    // kUp's: the caller takes it down.
    bool tunnelStarted = false;
  };

  // `controller` is the connection's controller client (pinned to its address); `guard` goes
  // to the service with the grant.
  TunnelRun(AgentClient agent, ControllerClient controller, ControllerClient probe,
            TunnelGuard guard, QString version);

  // Runs the steps for `device` and `server`. A shape failure is not caught. The run object
  // must outlive the task.
  QCoro::Task<Outcome> run(DeviceInfo device, Server server) const;

 private:
  AgentClient agent_;
  ControllerClient controller_;
  ControllerClient probe_;
  TunnelGuard guard_;
  QString version_;
};

}  // namespace app
