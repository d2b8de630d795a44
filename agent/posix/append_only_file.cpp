#include "agent/append_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace agent {

AppendOnlyFile::AppendOnlyFile(const std::filesystem::path& path) {
  // The agent runs as root in a folder it does not choose: no link is followed, and a FIFO or
  // device planted at the name is refused (O_NONBLOCK keeps the open itself from blocking).
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return;
  }
  handle_ = fd;
}

AppendOnlyFile::~AppendOnlyFile() {
  if (valid()) {
    ::close(static_cast<int>(handle_));
  }
}

bool AppendOnlyFile::Append(std::span<const std::uint8_t> bytes) {
  if (!valid()) {
    return false;
  }
  ssize_t written = 0;
  do {
    written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  return written == static_cast<ssize_t>(bytes.size());
}

}  // namespace agent
