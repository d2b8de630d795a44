/*
 * Finds the running program's folder through the /proc/self/exe link, or gives an empty path on
 * failure.
 */
#include "agent/executable_directory.h"

#include <system_error>

namespace agent {

std::filesystem::path ExecutableDirectory() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : executable.parent_path();
}

}  // namespace agent
