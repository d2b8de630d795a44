#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>

namespace service_program {

// "conn.conf" larger than this is not a configuration the client writes.
inline constexpr std::size_t kMaxConnConfBytes = 8192;

// The text of "conn.conf": a regular file (a symbolic link is not followed) of at most
// kMaxConnConfBytes, UTF-16LE without a zero character. Otherwise the reason it is refused.
std::variant<std::wstring, std::string> ReadConnConf(const std::filesystem::path& file);

}  // namespace service_program
