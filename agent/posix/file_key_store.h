#pragma once

#include <filesystem>

#include "agent/key_store.h"

namespace agent::posix {

// The key store as a private folder (mode 0700) holding one file per value (mode 0600), each
// the value's text in UTF-16LE. Files are created with their final mode and replaced by an
// atomic rename, so no other user can read a key even for an instant, and a failed write
// leaves the previous value in place. Symbolic links are never followed into or inside it.
class FileKeyStore final : public KeyStore {
 public:
  explicit FileKeyStore(std::filesystem::path directory);

  ReadResult Read(std::wstring_view name, ValueKind kind) override;
  Status Write(std::wstring_view name, std::wstring_view text, ValueKind kind) override;

  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path directory_;
};

// ~/.config/tarvoneth/TRVPN of the user this process runs as (from the user database, not
// from the environment).
std::filesystem::path DefaultKeyStoreDirectory();

}  // namespace agent::posix
