/*
 * Keeps each value as its own file of UTF-16LE text in one folder. Read and Write first open the
 * folder, then reach the value relative to that descriptor, so a folder renamed meanwhile does not
 * redirect them. Failing to get the folder is reported as kOpenFailed, and trouble with the name
 * or the file as kValueFailed. CreateUserKeyStore binds the store to the folder of the effective
 * user.
 */
#include "agent/posix/file_key_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "agent/posix/atomic_file.h"
#include "agent/posix/unique_fd.h"
#include "agent/secret_text.h"
#include "agent/wide_text.h"

namespace agent::posix {
namespace {

constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kValueMode = 0600;

// Value names come from the code, never from outside; still, a name that could leave the
// folder is refused rather than trusted.
bool IsPlainName(std::wstring_view name) {
  if (name.empty() || name.size() > 64) {
    return false;
  }
  for (const wchar_t c : name) {
    // Neither a dot nor a slash is accepted, so a name cannot be ".." or reach into another
    // folder.
    const bool ok = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                    (c >= L'0' && c <= L'9') || c == L'_' || c == L'-';
    if (!ok) {
      return false;
    }
  }
  return true;
}

UniqueFd OpenDirectory(const std::filesystem::path& directory) {
  return UniqueFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Creates the folder and its missing parents, each private to the user.
bool EnsureDirectory(const std::filesystem::path& directory) {
  std::filesystem::path partial;
  for (const auto& part : directory) {
    partial /= part;
    // Goes from the root down: "/", "/home" and so on. Parts that exist give EEXIST and keep their
    // mode. A plain file in the folder's place gives EEXIST too, and is refused later by
    // O_DIRECTORY in OpenDirectory.
    if (::mkdir(partial.c_str(), kDirectoryMode) != 0 && errno != EEXIST) {
      return false;
    }
  }
  return true;
}

}  // namespace

FileKeyStore::FileKeyStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

KeyStore::ReadResult FileKeyStore::Read(std::wstring_view name, ValueKind) {
  const UniqueFd dir = OpenDirectory(directory_);
  if (!dir) {
    return {Status::kOpenFailed, {}};
  }
  if (!IsPlainName(name)) {
    return {Status::kValueFailed, {}};
  }
  const std::string fileName = Narrow(name);
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. The type is then checked
  // on the open descriptor, so the check applies to the very file that is read.
  const UniqueFd file(
      ::openat(dir.get(), fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return {Status::kValueFailed, {}};
  }
  // One byte more than allowed tells an over-long value from one that just fits.
  std::array<std::uint8_t, kMaxValueBytes + 1> buffer{};
  std::size_t size = 0;
  while (size < buffer.size()) {
    const ssize_t n = ::read(file.get(), buffer.data() + size, buffer.size() - size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return {Status::kValueFailed, {}};
    }
    if (n == 0) {
      break;
    }
    size += static_cast<std::size_t>(n);
  }
  if (size > kMaxValueBytes) {
    return {Status::kValueFailed, {}};
  }
  ReadResult result{Status::kOk, DecodeUtf16Le(std::span(buffer.data(), size))};
  WipeBytes(buffer);
  return result;
}

KeyStore::Status FileKeyStore::Write(std::wstring_view name, std::wstring_view text, ValueKind) {
  // Only Write creates the folder, so Read gives kOpenFailed until it exists.
  if (!EnsureDirectory(directory_)) {
    return Status::kOpenFailed;
  }
  const UniqueFd dir = OpenDirectory(directory_);
  if (!dir) {
    return Status::kOpenFailed;
  }
  if (!IsPlainName(name)) {
    return Status::kValueFailed;
  }
  std::vector<std::uint8_t> bytes = EncodeUtf16Le(text);
  // The outcome is kept in a variable so that the encoded copy is wiped after a failed write as
  // well.
  const bool written = ReplaceFileAtomically(dir.get(), Narrow(name), bytes, kValueMode);
  WipeBytes(bytes);
  return written ? Status::kOk : Status::kValueFailed;
}

std::filesystem::path DefaultKeyStoreDirectory() {
  std::filesystem::path home = "/";
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A user without an entry gives a return value of 0 with `found` null, so both are tested; the
  // path then starts at "/". The entry's strings live in `buffer`, so the folder is copied into
  // `home` here.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    home = found->pw_dir;
  }
  return home / ".config" / "tarvoneth" / "TRVPN";
}

}  // namespace agent::posix

namespace agent {

std::unique_ptr<KeyStore> CreateUserKeyStore() {
  return std::make_unique<posix::FileKeyStore>(posix::DefaultKeyStoreDirectory());
}

}  // namespace agent
