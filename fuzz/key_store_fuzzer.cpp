// The key store as the agent finds it on disk: each of its three value files present or not,
// with any length and content. Reading a value gives its text up to the first zero character
// or fails for a file past the size limit; the client-info JSON built from whatever is stored
// is always valid JSON with the two members; a text written is read back as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "agent/device_identity.h"
#include "agent/key_store.h"
#include "agent/key_store_values.h"
#include "agent/posix/file_key_store.h"
#include "agent/wide_text.h"
#include "support/fuzz_support.h"

namespace {

using agent::KeyStore;
using fuzz_support::Require;
using fuzz_support::TempFolder;

constexpr std::array<std::wstring_view, 3> kValueNames{agent::kUuidValue, agent::kPublicKeyValue,
                                                       agent::kPrivateKeyValue};

struct Store {
  TempFolder home;
  TempFolder noLibrary;
  fuzz_support::QuietDiagnostics diagnostics;
  std::filesystem::path folder = home / "TRVPN";
  agent::posix::FileKeyStore store{folder};
  agent::DeviceIdentity identity{store, noLibrary.path(), diagnostics.out()};
};

Store& TheStore() {
  static Store store;
  return store;
}

std::filesystem::path ValueFile(const Store& s, std::wstring_view name) {
  return s.folder / agent::Narrow(name);
}

// What a read must give for the file's bytes.
void CheckRead(Store& s, std::wstring_view name, const std::vector<std::uint8_t>* bytes) {
  const KeyStore::ReadResult read = s.store.Read(name, KeyStore::ValueKind::kText);
  if (bytes == nullptr || bytes->size() > KeyStore::kMaxValueBytes) {
    Require(read.status == KeyStore::Status::kValueFailed, "a missing or over-long value reads");
    return;
  }
  Require(read.status == KeyStore::Status::kOk, "a stored value cannot be read");
  Require(read.text == agent::DecodeUtf16Le(*bytes), "a value reads as another text");
  Require(read.text.find(L'\0') == std::wstring::npos, "a value's text holds a zero character");
}

void CheckClientInfo(Store& s) {
  const std::string info = s.identity.deviceID();
  const auto json = nlohmann::json::parse(info, nullptr, false);
  Require(!json.is_discarded() && json.is_object() && json.size() == 2,
          "the client info is no JSON object of two members");
  Require(json.contains("device_id") && json["device_id"].is_string(), "no device_id text");
  Require(json.contains("public_key") && json["public_key"].is_string(), "no public_key text");
  s.identity.LoadPrivateKey();
}

// A wide text from the input's code units, written and read back.
void CheckRoundTrip(Store& s, FuzzedDataProvider& input) {
  std::wstring text;
  const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 600);
  for (std::size_t i = 0; i < length && input.remaining_bytes() > 0; ++i) {
    text.push_back(static_cast<wchar_t>(input.ConsumeIntegralInRange<std::uint16_t>(1, 0xFFFF)));
  }
  agent::WriteKeyStoreValue(s.store, s.diagnostics.out(), agent::kUuidValue, text,
                            KeyStore::ValueKind::kText);
  const std::wstring read = agent::ReadKeyStoreValue(s.store, s.diagnostics.out(),
                                                     agent::kUuidValue, KeyStore::ValueKind::kText,
                                                     agent::DeviceIdentity::kIdentifierCapacity);
  if (text.size() * 2 <= KeyStore::kMaxValueBytes &&
      text.size() < agent::DeviceIdentity::kIdentifierCapacity) {
    Require(read == text, "a written value reads back as another text");
  } else {
    Require(read.empty(), "a value too long to read gives a text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Store& s = TheStore();
  FuzzedDataProvider input(data, size);
  std::error_code error;
  std::filesystem::remove_all(s.folder, error);
  std::filesystem::create_directory(s.folder, error);
  std::filesystem::permissions(s.folder, std::filesystem::perms::owner_all, error);

  std::array<std::vector<std::uint8_t>, kValueNames.size()> contents;
  std::array<bool, kValueNames.size()> present{};
  for (std::size_t i = 0; i < kValueNames.size(); ++i) {
    present[i] = input.ConsumeBool();
    contents[i] =
        input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 1600));
    if (present[i]) {
      fuzz_support::WriteFileBytes(ValueFile(s, kValueNames[i]), contents[i]);
    }
  }
  for (std::size_t i = 0; i < kValueNames.size(); ++i) {
    CheckRead(s, kValueNames[i], present[i] ? &contents[i] : nullptr);
  }
  CheckClientInfo(s);
  CheckRoundTrip(s, input);
  return 0;
}
