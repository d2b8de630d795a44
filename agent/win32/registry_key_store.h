#pragma once

#include <windows.h>

#include <string>

#include "agent/key_store.h"

namespace agent::win32 {

// The key store as one registry key of the current user. Texts are REG_SZ values holding their
// UTF-16LE characters without a terminator; a secret is written as REG_BINARY, its UTF-16LE
// bytes protected with DPAPI for the current user. A secret found as REG_SZ is read as plain
// text.
class RegistryKeyStore final : public KeyStore {
 public:
  // The product's key: HKEY_CURRENT_USER\SOFTWARE\Tarvoneth\TRVPN.
  static constexpr const wchar_t* kSubKey = L"SOFTWARE\\Tarvoneth\\TRVPN";

  explicit RegistryKeyStore(HKEY root = HKEY_CURRENT_USER, std::wstring subKey = kSubKey);

  ReadResult Read(std::wstring_view name, ValueKind kind) override;
  Status Write(std::wstring_view name, std::wstring_view text, ValueKind kind) override;

 private:
  HKEY root_;
  std::wstring subKey_;
};

}  // namespace agent::win32
