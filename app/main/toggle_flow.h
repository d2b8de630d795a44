#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <functional>
#include <optional>

#include "app/controller_client.h"
#include "app/desktop/user_settings.h"
#include "app/failures.h"
#include "app/main/agent_client.h"
#include "app/main/dialog_stack.h"
#include "app/main/failure_message.h"
#include "app/main/localization.h"
#include "app/main/tunnel_run.h"
#include "app/model/device_info.h"
#include "app/model/server.h"

namespace app {

// What the power button runs against the VPN service and the controller, apart from the phase it
// changes: who the device is, then a connect (the controller's address resolved once for the
// whole connection, the tunnel run, a tunnel that does not work taken down) or a disconnect. A
// failure on the way is told in a dialog, and what the run brought up is taken down. Each step
// answers whether the tunnel is up afterwards.
class ToggleFlow final : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    AgentClient agent;
    ControllerClient controller;
    ControllerClient probe;
    std::function<QString()> applicationVersion;
    // The user's choices for the traffic block. Optional (then the block is on).
    const UserSettings* settings = nullptr;
    const Localization* l10n = nullptr;
    DialogStack* dialogs = nullptr;
  };

  explicit ToggleFlow(Parts parts, QObject* parent = nullptr);

  // The device's identity for a run; none (and a dialog) when the agent could not give it.
  QCoro::Task<std::optional<DeviceInfo>> identifyDevice(bool disconnecting);
  // A connect to `server` from the grant to the probe.
  QCoro::Task<bool> connect(DeviceInfo device, Server server);
  // The tunnel taken down.
  QCoro::Task<bool> disconnect();
  // The run of this connection: its controller pinned to the address resolved at its start.
  TunnelRun tunnelRun() const;

  // The last connect failed on the way to the server (out of reach, no answer, a permission
  // check that could not answer): a try later may work.
  bool retryableFailure() const { return retryableFailure_; }
  void clearRetryableFailure() { retryableFailure_ = false; }

 signals:
  // A failure told the user that the VPN service is not running.
  void toldServiceAway();

 private:
  // After a recoverable failure: logs it, takes down what the run brought up (a disconnect tries
  // once more) and tells the user. `result` is the run's result so far.
  QCoro::Task<bool> recoverFromFailure(RecoverableFailure failure, RunStep step, bool result,
                                       bool takeDown);

  Parts parts_;
  bool retryableFailure_ = false;
  // The controller's address, resolved once per connect so that a reconnect looks up no name.
  std::optional<QHostAddress> controllerAddress_;
};

}  // namespace app
