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

DeviceIdentity::DeviceIdentity(KeyStore& store, std::filesystem::path libraryDirectory,
                               Diagnostics& out)
    : store_(store), libraryDirectory_(std::move(libraryDirectory)), out_(out) {}

std::string DeviceIdentity::deviceID() {
  out_.Line("deviceID load");
  std::wstring storedId =
      ReadKeyStoreValue(store_, out_, kUuidValue, ValueKind::kText, kIdentifierCapacity);
  std::string identifier;
  if (!storedId.empty()) {
    out_.Line("deviceID: not empty");
    identifier = Narrow(storedId);
  } else {
    out_.Line("deviceID: empty");
    identifier = NewUuidText();
    WriteKeyStoreValue(store_, out_, kUuidValue, Widen(identifier), ValueKind::kText);
  }
  out_.Line("deviceID: " + identifier);

  std::wstring privateKey;
  const std::wstring publicKey = LoadKeyPair(privateKey);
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

std::wstring DeviceIdentity::LoadKeyPair(std::wstring& privateKey) {
  std::wstring publicKey =
      ReadKeyStoreValue(store_, out_, kPublicKeyValue, ValueKind::kText, kKeyCapacity);
  privateKey = ReadKeyStoreValue(store_, out_, kPrivateKeyValue, ValueKind::kSecret, kKeyCapacity);
  if (publicKey.empty() || privateKey.empty()) {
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
