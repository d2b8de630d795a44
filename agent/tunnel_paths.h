#pragma once

#include <filesystem>

namespace agent {

// File names of the files that lie beside the executable.
extern const char* const kServiceProgramFileName;  // the tunnel service program
inline constexpr const char* kConfigFileName = "conn.conf";

}  // namespace agent
