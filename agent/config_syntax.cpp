/*
 * Checks address, key, host name and port texts by walking views of them, without copying or
 * changing anything. The larger checks build on the small ones: a prefix or port goes to the
 * decimal check, a dotted IPv6 tail to the IPv4 check, and list entries to whichever check the
 * caller passes. Nothing is normalised, so after a true result the caller still holds the text as
 * given, blanks in a list included.
 */
#include "agent/config_syntax.h"

#include <cstddef>
#include <cstdint>

namespace agent {
namespace {

bool IsDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}
bool IsHexDigit(wchar_t c) {
  return IsDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}
bool IsLetter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// A decimal number without sign or leading zero, at most `max`.
bool IsDecimal(std::wstring_view text, std::uint32_t max) {
  // Ten digits hold any 32-bit `max` and cannot overflow the 64-bit sum below. "0" passes, "00"
  // and "01" do not.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == L'0')) {
    return false;
  }
  std::uint64_t value = 0;
  for (const wchar_t c : text) {
    if (!IsDigit(c)) {
      return false;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  return value <= max;
}

// Strips spaces only; a tab or line break stays in the text for the entry check to refuse.
std::wstring_view Trim(std::wstring_view text) {
  while (!text.empty() && text.front() == L' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == L' ') {
    text.remove_suffix(1);
  }
  return text;
}

bool IsIpv4Address(std::wstring_view text) {
  int parts = 0;
  while (true) {
    const std::size_t dot = text.find(L'.');
    // Without a dot, substr takes the whole rest. "1.2.3." leaves an empty last part, which
    // IsDecimal refuses.
    if (!IsDecimal(text.substr(0, dot), 255)) {
      return false;
    }
    ++parts;
    if (dot == std::wstring_view::npos) {
      return parts == 4;
    }
    text.remove_prefix(dot + 1);
  }
}

int Base64Value(wchar_t c) {
  if (c >= L'A' && c <= L'Z')
    return c - L'A';
  if (c >= L'a' && c <= L'z')
    return c - L'a' + 26;
  if (IsDigit(c))
    return c - L'0' + 52;
  if (c == L'+')
    return 62;
  if (c == L'/')
    return 63;
  return -1;
}

}  // namespace

bool IsIpv6Address(std::wstring_view text) {
  // The longest form is six full groups and an IPv4 tail: 6 * 5 + 15 = 45 characters. The lower
  // bound also makes `text[0]` below valid.
  if (text.size() < 2 || text.size() > 45) {
    return false;
  }
  int groups = 0;
  bool compressed = false;
  std::size_t i = 0;
  if (text.starts_with(L"::")) {
    compressed = true;
    i = 2;
    if (i == text.size()) {
      return true;
    }
  } else if (text[0] == L':') {
    return false;
  }
  while (i < text.size()) {
    const std::size_t end = text.find(L':', i);
    const std::wstring_view group = text.substr(i, end == std::wstring_view::npos ? end : end - i);
    if (end == std::wstring_view::npos && group.find(L'.') != std::wstring_view::npos) {
      // An embedded IPv4 address takes the last two groups.
      if (!IsIpv4Address(group)) {
        return false;
      }
      groups += 2;
      break;
    }
    if (group.empty() || group.size() > 4) {
      return false;
    }
    for (const wchar_t c : group) {
      if (!IsHexDigit(c)) {
        return false;
      }
    }
    ++groups;
    if (end == std::wstring_view::npos) {
      break;
    }
    i = end + 1;
    // A second colon here is the "::" gap, allowed once. In "fe80::1" it is found after the first
    // group, and the loop goes on at "1" with `groups` at 1. A third colon would give an empty
    // group and fail.
    if (i < text.size() && text[i] == L':') {
      if (compressed) {
        return false;
      }
      compressed = true;
      ++i;
    } else if (i == text.size()) {
      return false;  // a single trailing colon
    }
  }
  // The gap must stand for at least one group, so at most seven may be written out beside it.
  return compressed ? groups <= 7 : groups == 8;
}

bool IsIpAddress(std::wstring_view text) {
  return IsIpv4Address(text) || IsIpv6Address(text);
}

bool IsIpAddressWithPrefix(std::wstring_view text) {
  const std::size_t slash = text.find(L'/');
  const std::wstring_view address = text.substr(0, slash);
  if (slash == std::wstring_view::npos) {
    return IsIpAddress(address);
  }
  const std::wstring_view prefix = text.substr(slash + 1);
  if (IsIpv4Address(address)) {
    return IsDecimal(prefix, 32);
  }
  return IsIpv6Address(address) && IsDecimal(prefix, 128);
}

bool IsListOf(std::wstring_view text, bool (*entry)(std::wstring_view)) {
  while (true) {
    const std::size_t comma = text.find(L',');
    // Empty entries, as in "a,,b" or after a trailing comma, reach `entry` as empty text, so
    // `entry` must refuse that itself.
    if (!entry(Trim(text.substr(0, comma)))) {
      return false;
    }
    if (comma == std::wstring_view::npos) {
      return true;
    }
    text.remove_prefix(comma + 1);
  }
}

// Base64Value gives -1 for '=', so padding passes at index 43 alone. At index 42, 'E' (4) passes
// the final test and 'F' (5) fails it.
bool IsWireGuardKey(std::wstring_view text) {
  if (text.size() != 44 || text[43] != L'=') {
    return false;
  }
  for (std::size_t i = 0; i < 43; ++i) {
    if (Base64Value(text[i]) < 0) {
      return false;
    }
  }
  // 43 characters carry 258 bits; the last two must be zero for exactly 32 bytes.
  return (Base64Value(text[42]) & 3) == 0;
}

bool IsHostName(std::wstring_view text) {
  if (text.empty() || text.size() > 253) {
    return false;
  }
  while (true) {
    const std::size_t dot = text.find(L'.');
    const std::wstring_view label = text.substr(0, dot);
    // The empty-label test comes first because front() and back() need a character; it also
    // refuses "a..b" and a trailing dot.
    if (label.empty() || label.size() > 63 || label.front() == L'-' || label.back() == L'-') {
      return false;
    }
    for (const wchar_t c : label) {
      if (!IsLetter(c) && !IsDigit(c) && c != L'-') {
        return false;
      }
    }
    if (dot == std::wstring_view::npos) {
      return true;
    }
    text.remove_prefix(dot + 1);
  }
}

bool IsPort(std::wstring_view text) {
  // IsDecimal already refuses "00", so "0" is the only spelling of zero left to exclude.
  return IsDecimal(text, 65535) && text != L"0";
}

}  // namespace agent
