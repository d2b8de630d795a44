/*
 * Keeps a service's state number as one line of text in a status file. A service program reports
 * through the path in its environment, and the supervisor reads the number back.
 */
#include "agent/posix/service_status.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "agent/posix/atomic_file.h"
#include "agent/posix/unique_fd.h"

namespace agent::posix {

bool WriteServiceState(const std::filesystem::path& statusFile, std::uint32_t state) {
  const UniqueFd directory(
      ::open(statusFile.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const std::string text = std::to_string(state) + "\n";
  return directory && ReplaceFileAtomically(
                          directory.get(), statusFile.filename().string(),
                          {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0600);
}

std::optional<std::uint32_t> ReadServiceState(const std::filesystem::path& statusFile) {
  std::ifstream file(statusFile);
  unsigned long state = 0;
  // The range is tested before the cast, so 4294967300 is refused instead of wrapping round to 4.
  // A missing or empty file also gives nothing.
  if (!(file >> state) || state < 1 || state > 7) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(state);
}

bool ReportServiceState(std::uint32_t state) {
  const char* statusFile = std::getenv(kServiceStatusVariable);
  // An unset, empty or relative path gives false and writes nothing.
  return statusFile != nullptr && *statusFile == '/' && WriteServiceState(statusFile, state);
}

}  // namespace agent::posix
