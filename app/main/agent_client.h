#pragma once

#include <QCoroTask>
#include <QString>

#include "app/model/device_info.h"
#include "app/model/server.h"
#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"

namespace app {

// What a connect hands the VPN service beside the grant: the controller's address as the window
// resolved it ("192.0.2.1:443"; empty for none), whether all traffic but the tunnel's is
// blocked while the tunnel is up or being brought back, and whether the local network is let
// through that block.
struct TunnelGuard {
  QString controllerAddress;
  bool blockTraffic = true;
  bool allowLocalNetwork = false;
};

// The app's side of the agent channel: one typed call per method. Each call is awaited; the
// reply arrives in a later turn of the event loop. An error answer is a RecoverableFailure (agent
// error), and so is a method the agent does not know (missing handler); an answer of the wrong
// kind is a ShapeFailure. The VPN service's refusals (not authorized, not running, in use) are
// recoverable failures of their own kinds.
class AgentClient {
 public:
  explicit AgentClient(engine::BinaryMessenger& messenger);

  // The last server's JSON record as the agent keeps it; empty for none.
  QCoro::Task<QString> getLastServerInfo() const;
  // The device's identity, made on first use. Text that is no JSON is recoverable; anything but
  // an object with both members is a shape failure.
  QCoro::Task<DeviceInfo> getClientInfo() const;
  // Writes the tunnel configuration for the granted address and the server; true when written.
  QCoro::Task<bool> modifyTunnel(const QString& privateIp, const Server& server,
                                 const TunnelGuard& guard = {}) const;
  // Starts a stopped tunnel or stops a running one; true when the tunnel is up afterwards.
  QCoro::Task<bool> toggleTunnel() const;
  // Takes the tunnel down; true when it is gone. A recovery's take-down (`retry`) keeps the
  // traffic block up for its next try.
  QCoro::Task<bool> removeTunnel(bool retry = false) const;
  // The tunnel's state (contract tunnel_state) once it differs from `known`: a long poll that
  // the service answers when the state changes.
  QCoro::Task<int> watchTunnel(int known) const;

 private:
  QCoro::Task<engine::EncodableValue> call(const char* method,
                                           engine::EncodableValue argument = {}) const;
  QCoro::Task<QString> callForText(const char* method) const;
  QCoro::Task<int> callForInt(const char* method, engine::EncodableValue argument = {}) const;

  engine::BinaryMessenger& messenger_;
};

}  // namespace app
