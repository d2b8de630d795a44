/*
 * Keeps named texts as values under one registry key, with secrets encrypted by DPAPI. Write
 * encodes the text as UTF-16LE, protects it if it is secret and sets the value; Read undoes those
 * steps, guided by the stored type. Each call opens the key and closes it on return, so the object
 * holds no handle between calls.
 */
#include "agent/win32/registry_key_store.h"

#include <array>
#include <limits>
#include <vector>

#include "agent/secret_text.h"
#include "agent/wide_text.h"
#include "agent/win32/dpapi.h"
#include "agent/win32/unique_handle.h"

namespace agent::win32 {

RegistryKeyStore::RegistryKeyStore(HKEY root, std::wstring subKey)
    : root_(root), subKey_(std::move(subKey)) {}

KeyStore::ReadResult RegistryKeyStore::Read(std::wstring_view name, ValueKind kind) {
  HKEY opened = nullptr;
  // Reading never creates the key: until a first Write has made it, the result is kOpenFailed.
  if (::RegOpenKeyExW(root_, subKey_.c_str(), 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) {
    return {Status::kOpenFailed, {}};
  }
  const UniqueRegistryKey key(opened);
  const std::wstring valueName(name);
  // Twice the largest readable value, zero-filled, so that a text stored without a terminator
  // still ends in one.
  std::array<std::uint8_t, 2 * kMaxValueBytes> buffer{};
  DWORD type = REG_NONE;
  // Only half the buffer is offered, so a value above kMaxValueBytes fails the query instead of
  // arriving cut short.
  DWORD size = kMaxValueBytes;
  if (::RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, buffer.data(), &size) !=
      ERROR_SUCCESS) {
    return {Status::kValueFailed, {}};
  }
  const std::span<const std::uint8_t> data(buffer.data(), size);
  ReadResult result{Status::kOk, {}};
  // kText ignores the stored type. A secret is unprotected only when held as REG_BINARY; one held
  // as, say, REG_DWORD fails.
  if (kind == ValueKind::kText || type == REG_SZ) {
    result.text = DecodeUtf16Le(data);
  } else if (type == REG_BINARY) {
    auto plain = UnprotectForUser(data);
    if (!plain) {
      result.status = Status::kValueFailed;
    } else {
      result.text = DecodeUtf16Le(*plain);
      WipeBytes(*plain);
    }
  } else {
    result.status = Status::kValueFailed;
  }
  WipeBytes(buffer);
  return result;
}

KeyStore::Status RegistryKeyStore::Write(std::wstring_view name, std::wstring_view text,
                                         ValueKind kind) {
  HKEY created = nullptr;
  if (::RegCreateKeyExW(root_, subKey_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &created, nullptr) != ERROR_SUCCESS) {
    return Status::kOpenFailed;
  }
  const UniqueRegistryKey key(created);
  std::vector<std::uint8_t> bytes = EncodeUtf16Le(text);
  DWORD type = REG_SZ;
  if (kind == ValueKind::kSecret) {
    auto protectedBytes = ProtectForUser(bytes);
    // Wiped before the outcome is checked, so the plaintext is cleared on failure too.
    WipeBytes(bytes);
    if (!protectedBytes) {
      return Status::kValueFailed;
    }
    bytes = std::move(*protectedBytes);
    type = REG_BINARY;
  }
  if (bytes.size() > std::numeric_limits<DWORD>::max()) {
    return Status::kValueFailed;
  }
  const std::wstring valueName(name);
  const LSTATUS set = ::RegSetValueExW(key.get(), valueName.c_str(), 0, type, bytes.data(),
                                       static_cast<DWORD>(bytes.size()));
  WipeBytes(bytes);
  return set == ERROR_SUCCESS ? Status::kOk : Status::kValueFailed;
}

}  // namespace agent::win32

namespace agent {

std::unique_ptr<KeyStore> CreateUserKeyStore() {
  return std::make_unique<win32::RegistryKeyStore>();
}

}  // namespace agent
