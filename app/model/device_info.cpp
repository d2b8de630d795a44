/*
 * Reads the agent's client info, checking that it is an object before requiring its members.
 */
#include "app/model/device_info.h"

#include "app/model/json_members.h"

namespace app {

DeviceInfo DeviceInfo::fromJson(const nlohmann::json& object) {
  json::requireObject(object, "the client info");
  return {json::requireString(object, "device_id"), json::requireString(object, "public_key")};
}

}  // namespace app
