#include "tools/demo_controller/form_checks.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <regex>

namespace demo {

bool IsDeviceId(const std::string& text) {
  static const std::regex uuid(
      "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
  return std::regex_match(text, uuid);
}

bool IsWireGuardKey(const std::string& text) {
  // The canonical form only: 43 characters of the base64 alphabet and one "=". libsodium's
  // decoder alone is not enough: it takes some bytes above 0x7F as base64 characters.
  static const std::regex canonical("[A-Za-z0-9+/]{43}=");
  if (!std::regex_match(text, canonical)) {
    return false;
  }
  std::array<std::uint8_t, 33> bytes{};
  std::size_t length = 0;
  const char* end = nullptr;
  const int decoded = ::sodium_base642bin(bytes.data(), bytes.size(), text.c_str(), text.size(),
                                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL);
  return decoded == 0 && end == text.c_str() + text.size() && length == 32;
}

bool IsOsType(const std::string& text) {
  return text == "WIN" || text == "LINUX";
}

bool IsVersion(const std::string& text) {
  static const std::regex version("[0-9]{1,9}(\\.[0-9]{1,9}){0,3}");
  return std::regex_match(text, version);
}

}  // namespace demo
