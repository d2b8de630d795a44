#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace app {

// The client version that the controller announces, and the page to download it from.
struct VersionInfo {
  QString version;      // dot-separated numbers, as the controller gives them
  QString downloadUrl;  // "download_url"

  // Reads the "data" object of an "agents/version/<platform>" envelope; both members are required
  // strings.
  static VersionInfo fromEnvelope(const nlohmann::json& envelope);
};

}  // namespace app
