/*
 * Implements the agent's platform calls on POSIX: loading a library and finding its exports,
 * making random UUIDs and encoding bytes as Base64.
 */
#include "agent/device_platform.h"

#include <dlfcn.h>
#include <sodium.h>
#include <uuid/uuid.h>

#include <array>
#include <string>

#include "agent/secret_text.h"
#include "agent/wide_text.h"

namespace agent {

const char* const kKeyLibraryFileName = "tunnel.so";

void* LoadLibraryForProcess(const std::filesystem::path& path) {
  // Never closed: the library serves every later call of the process.
  return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindLibraryExport(void* library, const char* name) {
  return ::dlsym(library, name);
}

std::string NewUuidText() {
  uuid_t uuid;
  ::uuid_generate_random(uuid);
  // 32 hex digits, 4 hyphens and the terminator.
  std::array<char, 37> text{};
  ::uuid_unparse_lower(uuid, text.data());
  return std::string(text.data());
}

std::wstring EncodeBase64(std::span<const std::uint8_t> bytes) {
  constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
  ::sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kVariant);
  // The encoded length includes libsodium's terminator: 3 bytes need 5 characters of room, and the
  // cut leaves 4. The narrow copy is wiped once widened, as the input may be secret.
  text.resize(text.find('\0'));
  std::wstring wide = Widen(text);
  WipeText(text);
  return wide;
}

}  // namespace agent
