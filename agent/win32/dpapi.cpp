#include "agent/win32/dpapi.h"

#include <windows.h>
// After windows.h:
#include <dpapi.h>

#include <limits>

#include "agent/secret_text.h"
#include "agent/win32/unique_handle.h"

namespace agent::win32 {
namespace {

std::optional<std::vector<std::uint8_t>> Run(std::span<const std::uint8_t> bytes, bool protect) {
  if (bytes.size() > std::numeric_limits<DWORD>::max()) {
    return std::nullopt;
  }
  // Wine refuses an empty blob without a data pointer (the empty private key is protected too).
  static BYTE empty = 0;
  DATA_BLOB in{static_cast<DWORD>(bytes.size()),
               bytes.empty() ? &empty : const_cast<BYTE*>(bytes.data())};
  DATA_BLOB out{};
  const BOOL done = protect ? ::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr,
                                                 CRYPTPROTECT_UI_FORBIDDEN, &out)
                            : ::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr,
                                                   CRYPTPROTECT_UI_FORBIDDEN, &out);
  if (!done) {
    return std::nullopt;
  }
  // DPAPI allocates the output with LocalAlloc; it is ours to free.
  const UniqueLocalMemory owned(out.pbData);
  std::vector<std::uint8_t> result(out.pbData, out.pbData + out.cbData);
  if (!protect) {
    WipeBytes({out.pbData, out.cbData});
  }
  return result;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ProtectForUser(std::span<const std::uint8_t> plain) {
  return Run(plain, true);
}

std::optional<std::vector<std::uint8_t>> UnprotectForUser(
    std::span<const std::uint8_t> protectedBytes) {
  return Run(protectedBytes, false);
}

}  // namespace agent::win32
