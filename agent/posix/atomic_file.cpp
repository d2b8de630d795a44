/*
 * Replaces a file so that its name refers to either the old contents or the complete new ones. The
 * bytes go to a temporary file in the same directory, are synced, and the file is then renamed
 * over the target; on failure the old file stays as it was.
 */
#include "agent/posix/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <random>

#include "agent/posix/unique_fd.h"

namespace agent::posix {
namespace {

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // One write may take only part of the bytes, so the next starts at `done`.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A random suffix of a fixed length (16 hexadecimal digits).
std::string TemporaryName(const std::string& name) {
  static std::mt19937_64 generator{std::random_device{}()};
  std::array<char, 17> suffix{};
  std::snprintf(suffix.data(), suffix.size(), "%016llx",
                static_cast<unsigned long long>(generator()));
  return "." + name + ".tmp" + suffix.data();
}

}  // namespace

bool ReplaceFileAtomically(int directoryFd, const std::string& name,
                           std::span<const std::uint8_t> bytes, mode_t mode) {
  const std::string tempName = TemporaryName(name);
  // O_EXCL makes an existing name fail the open, and the early return then leaves that other file
  // alone.
  UniqueFd file(::openat(directoryFd, tempName.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!file) {
    return false;
  }
  // The umask may only narrow the mode; make it exact.
  bool done =
      ::fchmod(file.get(), mode) == 0 && WriteAll(file.get(), bytes) && ::fsync(file.get()) == 0;
  file.Reset();
  // The rename must follow the sync, or a crash could leave the final name on incomplete data.
  done = done && ::renameat(directoryFd, tempName.c_str(), directoryFd, name.c_str()) == 0;
  if (!done) {
    ::unlinkat(directoryFd, tempName.c_str(), 0);
  }
  return done;
}

}  // namespace agent::posix
