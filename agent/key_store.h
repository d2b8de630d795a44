#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace agent {

// Names of the stored values.
inline constexpr std::wstring_view kUuidValue = L"TR_UUID";
inline constexpr std::wstring_view kPublicKeyValue = L"TR_PUB_KEY";
inline constexpr std::wstring_view kPrivateKeyValue = L"TR_PRI_KEY";

// The current user's store of the client's identity: named wide texts kept as UTF-16LE. On
// Windows a registry key with the secret protected by DPAPI; on Linux a private folder with one
// private file per value.
class KeyStore {
 public:
  enum class Status {
    kOk,
    kOpenFailed,   // the store does not exist (reads) or cannot be opened or created
    kValueFailed,  // the value is missing, too long or unreadable; or it could not be written
  };
  enum class ValueKind {
    kText,
    kSecret,  // kept protected where the platform can (DPAPI); plain protected text is read too
  };
  struct ReadResult {
    Status status = Status::kOpenFailed;
    std::wstring text;
  };

  // A value with more data than this cannot be read.
  static constexpr std::size_t kMaxValueBytes = 1024;

  virtual ~KeyStore() = default;

  // Opens the existing store and reads a value's text: its data up to the first zero character.
  virtual ReadResult Read(std::wstring_view name, ValueKind kind) = 0;
  // Opens the store, creating it when missing, and stores the text.
  virtual Status Write(std::wstring_view name, std::wstring_view text, ValueKind kind) = 0;
};

// The key store of the user this process runs as.
std::unique_ptr<KeyStore> CreateUserKeyStore();

}  // namespace agent
