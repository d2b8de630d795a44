#pragma once

#include <filesystem>

namespace agent {

// The folder of the running executable, where the key library, the tunnel service program and
// the tunnel configuration lie. Empty if the platform cannot tell.
std::filesystem::path ExecutableDirectory();

}  // namespace agent
