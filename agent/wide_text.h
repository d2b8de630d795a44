#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace agent {

// The agent's values (identifiers, base64 keys, addresses) are ASCII; these conversions go
// character by character.
std::wstring Widen(std::string_view text);
// Characters outside ASCII become '?', so that what is narrowed is always valid UTF-8.
std::string Narrow(std::wstring_view text);

// A path as wide text for messages; a name that is not valid in the platform's encoding is
// taken byte by byte rather than refused.
std::wstring PathText(const std::filesystem::path& path);

// UTF-8 for a console or a stream.
std::string ToUtf8(std::wstring_view text);

// UTF-16LE, the encoding of every wide text the agent stores: no byte-order mark, no terminator.
std::vector<std::uint8_t> EncodeUtf16Le(std::wstring_view text);
// Reads UTF-16LE up to the first zero character, as a zero-filled buffer would end it. An odd
// final byte is read as if a zero byte followed it.
std::wstring DecodeUtf16Le(std::span<const std::uint8_t> bytes);

}  // namespace agent
