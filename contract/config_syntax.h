#pragma once

#include <string_view>

namespace contract {

// Syntax checks for the values that go into the tunnel configuration. They come from the
// controller and end up in a file that a privileged service executes, so each must be exactly
// what its key expects: no control characters, no line breaks, nothing outside ASCII.
//
// Each check reads narrow text (UTF-8, as JSON carries the values) or wide text (as the agent
// writes the file and the service program reads it), with the same rules: a byte or character
// outside ASCII never passes.

// IPv4 dotted quad (no leading zeros) or IPv6 text form.
bool IsIpAddress(std::string_view text);
bool IsIpAddress(std::wstring_view text);
bool IsIpv6Address(std::string_view text);
bool IsIpv6Address(std::wstring_view text);
// An IP address with an optional "/prefix" (0-32 for IPv4, 0-128 for IPv6).
bool IsIpAddressWithPrefix(std::string_view text);
bool IsIpAddressWithPrefix(std::wstring_view text);
// One or more entries separated by commas (blanks allowed around them).
bool IsListOf(std::string_view text, bool (*entry)(std::string_view));
bool IsListOf(std::wstring_view text, bool (*entry)(std::wstring_view));
// A WireGuard key: base64 of exactly 32 bytes, in its canonical 44-character form.
bool IsWireGuardKey(std::string_view text);
bool IsWireGuardKey(std::wstring_view text);
// An RFC 1123 host name: dot-separated labels of letters, digits and inner hyphens.
bool IsHostName(std::string_view text);
bool IsHostName(std::wstring_view text);
// A port number from 1 to 65535, decimal, no sign, no leading zero.
bool IsPort(std::string_view text);
bool IsPort(std::wstring_view text);

}  // namespace contract
