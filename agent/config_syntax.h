#pragma once

#include <string_view>

namespace agent {

// Syntax checks for the values that go into the tunnel configuration. They come from the
// controller and end up in a file that a privileged service executes, so each must be exactly
// what its key expects: no control characters, no line breaks, nothing outside ASCII.

// IPv4 dotted quad (no leading zeros) or IPv6 text form.
bool IsIpAddress(std::wstring_view text);
bool IsIpv6Address(std::wstring_view text);
// An IP address with an optional "/prefix" (0-32 for IPv4, 0-128 for IPv6).
bool IsIpAddressWithPrefix(std::wstring_view text);
// One or more entries separated by commas (blanks allowed around them).
bool IsListOf(std::wstring_view text, bool (*entry)(std::wstring_view));
// A WireGuard key: base64 of exactly 32 bytes, in its canonical 44-character form.
bool IsWireGuardKey(std::wstring_view text);
// An RFC 1123 host name: dot-separated labels of letters, digits and inner hyphens.
bool IsHostName(std::wstring_view text);
// A port number from 1 to 65535, decimal, no sign, no leading zero.
bool IsPort(std::wstring_view text);

}  // namespace agent
