#include "agent/private_file.h"

#include <windows.h>
// After windows.h:
#include <sddl.h>

#include <limits>
#include <random>
#include <string>

#include "agent/win32/private_file_security.h"

namespace agent {
namespace win32 {

UniqueLocalMemory PrivateFileSecurityDescriptor() {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateFileSddl, SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return {};
  }
  return UniqueLocalMemory(descriptor);
}

}  // namespace win32

namespace {

std::filesystem::path TemporaryPath(const std::filesystem::path& path) {
  static std::mt19937_64 generator{std::random_device{}()};
  return path.parent_path() /
         (L"." + path.filename().wstring() + L".tmp" + std::to_wstring(generator()));
}

bool WriteNewFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                  PSECURITY_DESCRIPTOR descriptor) {
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  // CREATE_NEW: a file or link already at the random name is never written through.
  const win32::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                   FILE_SHARE_READ, &security, CREATE_NEW,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    return false;
  }
  DWORD written = 0;
  return ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) &&
         written == bytes.size() && ::FlushFileBuffers(file.get());
}

}  // namespace

bool WritePrivateFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (bytes.size() > std::numeric_limits<DWORD>::max()) {
    return false;
  }
  const win32::UniqueLocalMemory descriptor = win32::PrivateFileSecurityDescriptor();
  if (!descriptor) {
    return false;
  }
  // Written beside the target and renamed over it: the file is complete or unchanged, and it
  // has its descriptor from its first instant. A rename within the folder keeps it.
  const std::filesystem::path temporary = TemporaryPath(path);
  if (!WriteNewFile(temporary, bytes, descriptor.get())) {
    ::DeleteFileW(temporary.c_str());
    return false;
  }
  if (!::MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

void RemoveFileIfPresent(const std::filesystem::path& path) {
  ::DeleteFileW(path.c_str());
}

}  // namespace agent
