#include "agent/device_identity.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "agent/device_platform.h"
#include "agent/key_store_values.h"
#include "agent/wide_text.h"

namespace agent {

using ValueKind = KeyStore::ValueKind;

bool IsUsableDeviceId(std::wstring_view identifier) {
  constexpr std::size_t kLength = 36;
  if (identifier.size() != kLength) {
    return false;
  }
  for (std::size_t i = 0; i < kLength; ++i) {
    const wchar_t c = identifier[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const bool hex = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
    if (dash ? c != L'-' : !hex) {
      return false;
    }
  }
  return true;
}

DeviceIdentity::DeviceIdentity(KeyStore& store, std::filesystem::path libraryDirectory,
                               Diagnostics& out)
    : store_(store), libraryDirectory_(std::move(libraryDirectory)), out_(out) {}

std::string DeviceIdentity::deviceID() {
  out_.Line("deviceID load");
  std::wstring storedId =
      ReadKeyStoreValue(store_, out_, kUuidValue, ValueKind::kText, kIdentifierCapacity);
  std::string identifier;
  // An identifier that is there but unusable (damaged, or written by hand) is replaced like a
  // missing one, and the key pair with it: the controller keeps each public key for the device
  // that registered it, so the old key under a new identifier would be refused as another
  // device's.
  bool renewKeys = false;
  if (!storedId.empty() && IsUsableDeviceId(storedId)) {
    out_.Line("deviceID: not empty");
    identifier = Narrow(storedId);
  } else {
    renewKeys = !storedId.empty();
    out_.Line(renewKeys ? "deviceID: unusable, made anew with a new key pair" : "deviceID: empty");
    identifier = NewUuidText();
    WriteKeyStoreValue(store_, out_, kUuidValue, Widen(identifier), ValueKind::kText);
  }
  out_.Line("deviceID: " + identifier);

  std::wstring privateKey;
  const std::wstring publicKey = LoadKeyPair(privateKey, renewKeys);
  WipeText(privateKey);

  nlohmann::json info = nlohmann::json::object();
  info["device_id"] = identifier;
  info["public_key"] = Narrow(publicKey);
  // nlohmann's object keeps its members sorted by key, which gives "device_id" then
  // "public_key". Narrowing leaves ASCII only, so the strict dump cannot throw.
  std::string text = info.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  out_.Line(text);
  return text;
}

SecretText DeviceIdentity::LoadPrivateKey() {
  std::wstring privateKey;
  LoadKeyPair(privateKey);
  SecretText secret(Narrow(privateKey));
  WipeText(privateKey);
  return secret;
}

std::wstring DeviceIdentity::LoadKeyPair(std::wstring& privateKey, bool renew) {
  std::wstring publicKey =
      ReadKeyStoreValue(store_, out_, kPublicKeyValue, ValueKind::kText, kKeyCapacity);
  privateKey = ReadKeyStoreValue(store_, out_, kPrivateKeyValue, ValueKind::kSecret, kKeyCapacity);
  if (renew || publicKey.empty() || privateKey.empty()) {
    // Both are made anew even when one was present, so that the two always belong together.
    WipeText(privateKey);
    publicKey.clear();
    MakeKeyPair(privateKey, publicKey);
    WriteKeyStoreValue(store_, out_, kPublicKeyValue, publicKey, ValueKind::kText);
    WriteKeyStoreValue(store_, out_, kPrivateKeyValue, privateKey, ValueKind::kSecret);
  }
  return publicKey;
}

void DeviceIdentity::MakeKeyPair(std::wstring& privateKey, std::wstring& publicKey) {
  const std::filesystem::path libraryPath = libraryDirectory_ / kKeyLibraryFileName;
  out_.Debug(PathText(libraryPath));
  void* library = LoadLibraryForProcess(libraryPath);
  if (library == nullptr) {
    out_.Debug(L"tunnel.dll not found!\n");
    return;
  }
  out_.Debug(L"call tunnel_proc\n");
  const auto generate =
      reinterpret_cast<GenerateKeypairFunction>(FindLibraryExport(library, kGenerateKeypairExport));
  if (generate == nullptr) {
    out_.Debug(L"abort......\n");
    return;
  }
  std::array<std::uint8_t, 32> publicBytes{};
  std::array<std::uint8_t, 32> privateBytes{};
  generate(publicBytes.data(), privateBytes.data());

  std::wstring publicText = EncodeBase64(publicBytes);
  std::wstring privateText = EncodeBase64(privateBytes);
  WipeBytes(privateBytes);
  // The encoder writes into fixed buffers of kKeyCapacity: a text that would not fit is not
  // taken (a 32-byte key always fits: 44 characters).
  if (publicText.size() < kKeyCapacity) {
    publicKey = std::move(publicText);
  }
  if (privateText.size() < kKeyCapacity) {
    privateKey = std::move(privateText);
  }
  WipeText(privateText);
}

}  // namespace agent
