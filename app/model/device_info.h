#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace app {

// The client's identity as the tunnel agent reports it in its client-info JSON.
struct DeviceInfo {
  QString deviceId;   // "device_id"
  QString publicKey;  // "public_key": the client's WireGuard public key

  // Both members are required strings.
  static DeviceInfo fromJson(const nlohmann::json& object);
};

}  // namespace app
