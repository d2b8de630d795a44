#pragma once

#include <QString>
#include <filesystem>

namespace engine::qt {

// On Linux: the name of the ELF section that carries the host's product version. On Windows
// the executable's version resource carries it (its "ProductVersion" string).
inline constexpr const char* kVersionSection = ".tarvoneth.version";

// The application version: the product version block of the running executable, read back
// from the file, cut at the first "+". Empty when the executable carries none.
QString ApplicationVersion();
// The same, from a given executable file.
QString ReadProductVersion(const std::filesystem::path& executable);

}  // namespace engine::qt
