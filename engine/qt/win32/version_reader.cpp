/*
 * Reads the product version from an executable's version resource. The whole resource is loaded
 * into a buffer, and the string is looked up there under the language and code page the resource
 * lists first. The running program first finds its own path, then takes the same route. A failed
 * step gives an empty string.
 */
#include "engine/qt/version_reader.h"

#include <windows.h>

#include <string>
#include <vector>

namespace engine::qt {
namespace {

// One string of the version resource's first translation, or nothing.
std::wstring QueryVersionString(const std::vector<char>& block, const wchar_t* name) {
  struct Translation {
    WORD language;
    WORD codePage;
  };
  // The queries point this into `block` and copy nothing, so the text is copied out before
  // returning.
  void* value = nullptr;
  UINT size = 0;
  if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &size) ||
      size < sizeof(Translation)) {
    return {};
  }
  const auto* translation = static_cast<const Translation*>(value);
  wchar_t path[64];
  ::swprintf(path, sizeof path / sizeof path[0], L"\\StringFileInfo\\%04x%04x\\%ls",
             translation->language, translation->codePage, name);
  if (!::VerQueryValueW(block.data(), path, &value, &size) || size == 0) {
    return {};
  }
  // `size` counts characters, the terminating one included.
  std::wstring text(static_cast<const wchar_t*>(value), size);
  return text.substr(0, text.find(L'\0'));
}

}  // namespace

QString ReadProductVersion(const std::filesystem::path& executable) {
  const std::wstring file = executable.wstring();
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) {
    return {};
  }
  std::vector<char> block(size);
  if (!::GetFileVersionInfoW(file.c_str(), 0, size, block.data())) {
    return {};
  }
  std::wstring version = QueryVersionString(block, L"ProductVersion");
  // "1.4.0+57" becomes "1.4.0"; without a plus sign, find gives npos and the whole text stays.
  version = version.substr(0, version.find(L'+'));
  return QString::fromStdWString(version);
}

QString ApplicationVersion() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    // A path that does not fit is cut and its length reported as the full buffer size, so only a
    // smaller length proves it complete. Otherwise the buffer doubles, from 260 to 520 and on.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return ReadProductVersion(path);
}

}  // namespace engine::qt
