/*
 * Joins the base folder with three fixed names, without touching the disk.
 */
#include "engine/engine_project.h"

namespace engine {

EngineProject::EngineProject(const std::filesystem::path& base)
    : assetsPath_(base / kAssetsDirectoryName),
      icuDataPath_(base / "icudtl.dat"),
      appLibraryPath_(base / "app.so") {}

}  // namespace engine
