#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// The paths handed to the engine, built from a base folder ("data" in the product). They stay
// as given: resolving them against the executable's folder is the engine's business.
class EngineProject {
 public:
  // Name of the assets folder that the app's build step produces under the base folder.
  static constexpr const char* kAssetsDirectoryName = "app_assets";

  explicit EngineProject(const std::filesystem::path& base);

  const std::filesystem::path& assetsPath() const { return assetsPath_; }
  const std::filesystem::path& icuDataPath() const { return icuDataPath_; }
  const std::filesystem::path& appLibraryPath() const { return appLibraryPath_; }
  // Empty: the app library's default entry point.
  const std::string& entrypoint() const { return entrypoint_; }
  // Empty: the host's command line is not passed on.
  const std::vector<std::string>& entrypointArguments() const { return entrypointArguments_; }

 private:
  std::filesystem::path assetsPath_;
  std::filesystem::path icuDataPath_;
  std::filesystem::path appLibraryPath_;
  std::string entrypoint_;
  std::vector<std::string> entrypointArguments_;
};

}  // namespace engine
