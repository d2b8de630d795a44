/*
 * Takes the announced version and its download page out of the envelope's "data", throwing when
 * either is missing or no string.
 */
#include "app/version_info.h"

#include "app/model/json_members.h"

namespace app {

VersionInfo VersionInfo::fromEnvelope(const nlohmann::json& envelope) {
  const nlohmann::json& data =
      json::requireObject(json::requireMember(envelope, "data"), "\"data\"");
  return {json::requireString(data, "version"), json::requireString(data, "download_url")};
}

}  // namespace app
