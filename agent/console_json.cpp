#include "agent/console_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace agent {
namespace {

void AppendEscape(std::string& out, unsigned codePoint) {
  char escape[7];
  std::snprintf(escape, sizeof escape, "\\u%04x", codePoint);
  out += escape;
}

}  // namespace

std::string ConsoleJson(const nlohmann::json& value) {
  // The dump is valid UTF-8, so each sequence below is a whole character.
  const std::string dump = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(dump.size());
  for (std::size_t i = 0; i < dump.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(dump[i]);
    // Positions past the end read as 0, which matches none of the sequences below.
    const auto next = i + 1 < dump.size() ? static_cast<std::uint8_t>(dump[i + 1]) : 0u;
    const auto third = i + 2 < dump.size() ? static_cast<std::uint8_t>(dump[i + 2]) : 0u;
    if (byte == 0x7F) {
      AppendEscape(out, byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      AppendEscape(out, next);  // U+0080 to U+009F
      i += 1;
    } else if (byte == 0xE2 && next == 0x80 && (third == 0xA8 || third == 0xA9)) {
      // For the third byte 0xA8 this gives 0x2000 + 0x28 = 0x2028.
      AppendEscape(out, 0x2000u + third - 0x80u);  // U+2028, U+2029
      i += 2;
    } else {
      out.push_back(dump[i]);
    }
  }
  return out;
}

}  // namespace agent
