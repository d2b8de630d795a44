/*
 * Checks the text forms of values used in a tunnel configuration: addresses with or without a
 * prefix, comma-separated lists, WireGuard keys, host names and ports. Each rule is a template
 * over the character type, and the exported functions at the end only pick the narrow or wide
 * instance, so both widths accept the same texts. The larger rules are built from the small ones,
 * with IsDecimal behind IPv4 parts, prefixes and ports alike. Nothing is converted or stored: a
 * check walks a view of the caller's text and answers yes or no.
 */
#include "contract/config_syntax.h"

#include <cstddef>
#include <cstdint>

namespace contract {
namespace {

// The rules are written once for both widths. A narrow byte of UTF-8 outside ASCII is negative
// or above 0x7F and so is no letter, digit or sign, as a wide character outside ASCII is not.
template <typename Char>
using View = std::basic_string_view<Char>;

// Lets one narrow literal be compared with either character type; meant for ASCII, whose values
// are the same in both.
template <typename Char>
constexpr Char Ch(char c) {
  return static_cast<Char>(c);
}

template <typename Char>
bool IsDigit(Char c) {
  return c >= Ch<Char>('0') && c <= Ch<Char>('9');
}
template <typename Char>
bool IsHexDigit(Char c) {
  return IsDigit(c) || (c >= Ch<Char>('a') && c <= Ch<Char>('f')) ||
         (c >= Ch<Char>('A') && c <= Ch<Char>('F'));
}
template <typename Char>
bool IsLetter(Char c) {
  return (c >= Ch<Char>('a') && c <= Ch<Char>('z')) || (c >= Ch<Char>('A') && c <= Ch<Char>('Z'));
}

// A decimal number without sign or leading zero, at most `max`.
template <typename Char>
bool IsDecimal(View<Char> text, std::uint32_t max) {
  // Ten digits are enough for the largest 32-bit limit, 4294967295, and keep the 64-bit sum below
  // from overflowing. "0" passes, "00" and "08" do not.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == Ch<Char>('0'))) {
    return false;
  }
  std::uint64_t value = 0;
  for (const Char c : text) {
    if (!IsDigit(c)) {
      return false;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - Ch<Char>('0'));
  }
  return value <= max;
}

// Strips spaces only; a tab or line break stays and is left for the entry's own check to judge.
// Text of nothing but spaces becomes empty.
template <typename Char>
View<Char> Trim(View<Char> text) {
  while (!text.empty() && text.front() == Ch<Char>(' ')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == Ch<Char>(' ')) {
    text.remove_suffix(1);
  }
  return text;
}

template <typename Char>
bool IsIpv4Address(View<Char> text) {
  int parts = 0;
  while (true) {
    const std::size_t dot = text.find(Ch<Char>('.'));
    if (!IsDecimal(text.substr(0, dot), 255)) {
      return false;
    }
    ++parts;
    if (dot == View<Char>::npos) {
      return parts == 4;
    }
    text.remove_prefix(dot + 1);
  }
}

// The character's 6-bit value, or -1 for one outside the alphabet, the padding sign '=' included.
template <typename Char>
int Base64Value(Char c) {
  if (c >= Ch<Char>('A') && c <= Ch<Char>('Z'))
    return static_cast<int>(c - Ch<Char>('A'));
  if (c >= Ch<Char>('a') && c <= Ch<Char>('z'))
    return static_cast<int>(c - Ch<Char>('a')) + 26;
  if (IsDigit(c))
    return static_cast<int>(c - Ch<Char>('0')) + 52;
  if (c == Ch<Char>('+'))
    return 62;
  if (c == Ch<Char>('/'))
    return 63;
  return -1;
}

template <typename Char>
bool Ipv6(View<Char> text) {
  constexpr Char kColon = Ch<Char>(':');
  // 45 characters is the longest form: six groups of four digits with their colons (30) and a
  // 15-character IPv4 address. The lower bound also allows text[0] and text[1] to be read below.
  if (text.size() < 2 || text.size() > 45) {
    return false;
  }
  int groups = 0;
  bool compressed = false;
  std::size_t i = 0;
  // A leading "::" is taken here because the loop expects a group at its start and refuses an
  // empty one.
  if (text[0] == kColon && text[1] == kColon) {
    compressed = true;
    i = 2;
    if (i == text.size()) {
      return true;
    }
  } else if (text[0] == kColon) {
    return false;
  }
  while (i < text.size()) {
    const std::size_t end = text.find(kColon, i);
    const View<Char> group = text.substr(i, end == View<Char>::npos ? end : end - i);
    if (end == View<Char>::npos && group.find(Ch<Char>('.')) != View<Char>::npos) {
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
    for (const Char c : group) {
      if (!IsHexDigit(c)) {
        return false;
      }
    }
    ++groups;
    if (end == View<Char>::npos) {
      break;
    }
    i = end + 1;
    // A second colon here is a "::" in the middle or at the end, allowed once. For "1::" the step
    // past it reaches the end of the text, and the loop stops with one group.
    if (i < text.size() && text[i] == kColon) {
      if (compressed) {
        return false;
      }
      compressed = true;
      ++i;
    } else if (i == text.size()) {
      return false;  // a single trailing colon
    }
  }
  // "::" must stand for at least one group, so at most seven may be written beside it; without it
  // all eight are needed.
  return compressed ? groups <= 7 : groups == 8;
}

template <typename Char>
bool IpAddress(View<Char> text) {
  return IsIpv4Address(text) || Ipv6(text);
}

template <typename Char>
bool IpAddressWithPrefix(View<Char> text) {
  const std::size_t slash = text.find(Ch<Char>('/'));
  const View<Char> address = text.substr(0, slash);
  if (slash == View<Char>::npos) {
    return IpAddress(address);
  }
  const View<Char> prefix = text.substr(slash + 1);
  if (IsIpv4Address(address)) {
    return IsDecimal(prefix, 32);
  }
  return Ipv6(address) && IsDecimal(prefix, 128);
}

template <typename Char>
bool ListOf(View<Char> text, bool (*entry)(View<Char>)) {
  while (true) {
    const std::size_t comma = text.find(Ch<Char>(','));
    if (!entry(Trim(text.substr(0, comma)))) {
      return false;
    }
    if (comma == View<Char>::npos) {
      return true;
    }
    text.remove_prefix(comma + 1);
  }
}

// The last character before '=' must have a value divisible by 4: 'E' (4) passes, 'B' (1) does
// not.
template <typename Char>
bool WireGuardKey(View<Char> text) {
  if (text.size() != 44 || text[43] != Ch<Char>('=')) {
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

template <typename Char>
bool HostName(View<Char> text) {
  if (text.empty() || text.size() > 253) {
    return false;
  }
  while (true) {
    const std::size_t dot = text.find(Ch<Char>('.'));
    const View<Char> label = text.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == Ch<Char>('-') ||
        label.back() == Ch<Char>('-')) {
      return false;
    }
    for (const Char c : label) {
      if (!IsLetter(c) && !IsDigit(c) && c != Ch<Char>('-')) {
        return false;
      }
    }
    if (dot == View<Char>::npos) {
      return true;
    }
    text.remove_prefix(dot + 1);
  }
}

// 1 to 65535; IsDecimal has already refused longer spellings of zero such as "00".
template <typename Char>
bool Port(View<Char> text) {
  return IsDecimal(text, 65535) && !(text.size() == 1 && text[0] == Ch<Char>('0'));
}

}  // namespace

bool IsIpAddress(std::string_view text) {
  return IpAddress(text);
}
bool IsIpAddress(std::wstring_view text) {
  return IpAddress(text);
}
bool IsIpv6Address(std::string_view text) {
  return Ipv6(text);
}
bool IsIpv6Address(std::wstring_view text) {
  return Ipv6(text);
}
bool IsIpAddressWithPrefix(std::string_view text) {
  return IpAddressWithPrefix(text);
}
bool IsIpAddressWithPrefix(std::wstring_view text) {
  return IpAddressWithPrefix(text);
}
bool IsListOf(std::string_view text, bool (*entry)(std::string_view)) {
  return ListOf(text, entry);
}
bool IsListOf(std::wstring_view text, bool (*entry)(std::wstring_view)) {
  return ListOf(text, entry);
}
bool IsWireGuardKey(std::string_view text) {
  return WireGuardKey(text);
}
bool IsWireGuardKey(std::wstring_view text) {
  return WireGuardKey(text);
}
bool IsHostName(std::string_view text) {
  return HostName(text);
}
bool IsHostName(std::wstring_view text) {
  return HostName(text);
}
bool IsPort(std::string_view text) {
  return Port(text);
}
bool IsPort(std::wstring_view text) {
  return Port(text);
}

}  // namespace contract
