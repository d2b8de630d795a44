#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace agent {

// A JSON value as one console line: the compact dump (keys sorted, no blanks, text outside ASCII
// kept as UTF-8, bytes that are no UTF-8 replaced). The dump escapes control characters below
// 0x20 only; DEL, the C1 controls (NEL among them) and the line and paragraph separators
// U+2028/U+2029 are escaped here as well, so that text from the controller can neither end the
// line nor steer a terminal. The result is still JSON of the same value.
std::string ConsoleJson(const nlohmann::json& value);

}  // namespace agent
