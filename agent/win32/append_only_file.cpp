#include "agent/append_only_file.h"

#include <windows.h>

#include <limits>

namespace agent {
namespace {

HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

AppendOnlyFile::AppendOnlyFile(const std::filesystem::path& path) {
  const HANDLE file =
      ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    handle_ = reinterpret_cast<std::intptr_t>(file);
  }
}

AppendOnlyFile::~AppendOnlyFile() {
  if (valid()) {
    ::CloseHandle(AsHandle(handle_));
  }
}

bool AppendOnlyFile::Append(std::span<const std::uint8_t> bytes) {
  if (!valid() || bytes.size() > std::numeric_limits<DWORD>::max()) {
    return false;
  }
  // With FILE_APPEND_DATA alone every write lands at the end of the file as it is then, so
  // several holders never overwrite one another.
  DWORD written = 0;
  return ::WriteFile(AsHandle(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
         written == bytes.size();
}

}  // namespace agent
