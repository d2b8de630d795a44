#include "agent/device_platform.h"

#include <windows.h>
// After windows.h:
#include <rpc.h>
#include <wincrypt.h>

#include <limits>
#include <string>

namespace agent {

const char* const kKeyLibraryFileName = "tunnel.dll";

void* LoadLibraryForProcess(const std::filesystem::path& path) {
  // Never freed: the library serves every later call of the process. The full path is given,
  // so the search order never picks up a tunnel.dll from elsewhere.
  return reinterpret_cast<void*>(::LoadLibraryW(path.c_str()));
}

void* FindLibraryExport(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

std::string NewUuidText() {
  UUID uuid{};
  // RPC_S_UUID_LOCAL_ONLY is still unique on this machine; anything else made no UUID.
  const RPC_STATUS created = ::UuidCreate(&uuid);
  if (created != RPC_S_OK && created != RPC_S_UUID_LOCAL_ONLY) {
    return {};
  }
  RPC_CSTR text = nullptr;
  if (::UuidToStringA(&uuid, &text) != RPC_S_OK || text == nullptr) {
    return {};
  }
  std::string result(reinterpret_cast<const char*>(text));
  ::RpcStringFreeA(&text);
  return result;
}

std::wstring EncodeBase64(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > std::numeric_limits<DWORD>::max() / 2) {
    return {};
  }
  constexpr DWORD kFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  DWORD length = 0;
  if (!::CryptBinaryToStringW(bytes.data(), static_cast<DWORD>(bytes.size()), kFlags, nullptr,
                              &length)) {
    return {};
  }
  // The size query counts the terminator; the encoding call reports the length without it.
  std::wstring text(length, L'\0');
  if (!::CryptBinaryToStringW(bytes.data(), static_cast<DWORD>(bytes.size()), kFlags, text.data(),
                              &length)) {
    return {};
  }
  text.resize(length);
  return text;
}

}  // namespace agent
