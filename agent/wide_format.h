#pragma once

#include <fmt/xchar.h>

#include <cstddef>
#include <string>
#include <utility>

namespace agent {

// Diagnostic texts are formatted into buffers of this many wide characters, terminator
// included: a longer text is cut to one character less.
inline constexpr std::size_t kMessageCapacity = 1024;

// Formats a wide diagnostic text and cuts it to fit the message buffer. {fmt} formats the same
// way with every C runtime, where swprintf's "%s" does not.
template <typename... Args>
std::wstring FormatMessageText(fmt::wformat_string<Args...> format, Args&&... args) {
  std::wstring text = fmt::format(format, std::forward<Args>(args)...);
  if (text.size() > kMessageCapacity - 1) {
    text.resize(kMessageCapacity - 1);
  }
  return text;
}

}  // namespace agent
