#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "agent/diagnostics.h"
#include "agent/key_store.h"
#include "agent/secret_text.h"

namespace agent {

// Whether a stored device identifier can be sent to the controller as it is: a UUID in the
// form the agent makes, 36 characters of lower-case hexadecimal digits in groups 8-4-4-4-12
// joined by "-".
bool IsUsableDeviceId(std::wstring_view identifier);

// The client's identity towards the controller: a device identifier and a WireGuard key pair,
// made once and kept in the key store. Nothing is cached: each call reads the store afresh.
class DeviceIdentity {
 public:
  // Working sizes in wide characters, terminator included.
  static constexpr std::size_t kIdentifierCapacity = 1024;
  static constexpr std::size_t kKeyCapacity = 128;

  // `libraryDirectory` is where the key library lies: the executable's folder in the product.
  DeviceIdentity(KeyStore& store, std::filesystem::path libraryDirectory, Diagnostics& out);

  // The client-info JSON {"device_id":…,"public_key":…}; makes and stores what is missing.
  std::string deviceID();

  // The private key in base64; makes and stores a new pair when either key is missing.
  SecretText LoadPrivateKey();

 private:
  // Reads both keys and replaces the pair when either is empty, or when `renew`. Returns the
  // public key.
  std::wstring LoadKeyPair(std::wstring& privateKey, bool renew = false);
  // Fills both keys from the key library; leaves them as they are when it cannot.
  void MakeKeyPair(std::wstring& privateKey, std::wstring& publicKey);

  KeyStore& store_;
  std::filesystem::path libraryDirectory_;
  Diagnostics& out_;
};

}  // namespace agent
