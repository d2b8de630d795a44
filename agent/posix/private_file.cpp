/*
 * Writes files readable and writable by their owner alone, replacing them atomically, and removes
 * files.
 */
#include "agent/private_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "agent/posix/atomic_file.h"
#include "agent/posix/unique_fd.h"

namespace agent {

bool WritePrivateFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // The parent folder must exist and be part of `path`: a bare file name has an empty parent,
  // which open refuses.
  const posix::UniqueFd directory(
      ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return directory &&
         posix::ReplaceFileAtomically(directory.get(), path.filename().string(), bytes, 0600);
}

void RemoveFileIfPresent(const std::filesystem::path& path) {
  ::unlink(path.c_str());
}

}  // namespace agent
