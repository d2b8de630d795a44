#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace agent {

// A file opened for appending only, shared with other readers and writers, created when
// missing. Each Append is one write at the current end of the file, so messages from several
// holders stay whole. On Linux it is never opened through a symbolic link and only as a regular
// file, and a new file gets mode 0600. An open that failed leaves the object invalid and every
// Append fails.
class AppendOnlyFile {
 public:
  explicit AppendOnlyFile(const std::filesystem::path& path);
  ~AppendOnlyFile();

  AppendOnlyFile(const AppendOnlyFile&) = delete;
  AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

  bool valid() const { return handle_ != kInvalid; }
  bool Append(std::span<const std::uint8_t> bytes);

 private:
  static constexpr std::intptr_t kInvalid = -1;
  // A file descriptor on Linux, a HANDLE on Windows.
  std::intptr_t handle_ = kInvalid;
};

}  // namespace agent
