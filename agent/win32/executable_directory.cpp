#include "agent/executable_directory.h"

#include <windows.h>

#include <array>
#include <string_view>

namespace agent {

std::filesystem::path ExecutableDirectory() {
  std::array<wchar_t, MAX_PATH> path{};
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
  // A path cut at the buffer's end is not the executable's: take none rather than a wrong one.
  if (length == 0 || length >= MAX_PATH) {
    return {};
  }
  const std::wstring_view full(path.data(), length);
  const auto slash = full.rfind(L'\\');
  if (slash == std::wstring_view::npos) {
    return {};
  }
  return std::filesystem::path(full.substr(0, slash));
}

}  // namespace agent
