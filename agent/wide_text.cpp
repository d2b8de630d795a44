/*
 * Converts text between byte strings, wide strings, UTF-8 and UTF-16LE bytes. Widen and Narrow
 * work unit by unit and are exact only for ASCII, while ToUtf8 and EncodeUtf16Le also encode
 * characters beyond it. These conversions report no errors: what does not fit is replaced or
 * passed through.
 */
#include "agent/wide_text.h"

namespace agent {
namespace {

// Low byte first: 0x20AC is stored as AC 20.
void PushUnit(std::vector<std::uint8_t>& out, std::uint32_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xFF));
}

}  // namespace

std::wstring Widen(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (const char c : text) {
    // Going through unsigned char prevents sign extension: where char is signed, byte E9 would
    // otherwise become a huge value instead of 0xE9.
    wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  }
  return wide;
}

std::string Narrow(std::wstring_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (const wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    narrow.push_back(code < 0x80 ? static_cast<char>(code) : '?');
  }
  return narrow;
}

std::wstring PathText(const std::filesystem::path& path) {
  try {
    return path.wstring();
  } catch (const std::exception&) {
    // wstring() can throw when the path's bytes do not convert in the current locale; this way
    // each byte becomes one character.
    return Widen(path.string());
  }
}

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t c : text) {
    auto code = static_cast<std::uint32_t>(c);
    // Surrogates and values above 0x10FFFF have no UTF-8 form; U+FFFD takes their place and is
    // written as EF BF BD.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

std::vector<std::uint8_t> EncodeUtf16Le(std::wstring_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 2);
  for (const wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code > 0xFFFF) {
      // Only where wchar_t is 32 bits wide: a surrogate pair.
      const std::uint32_t v = code - 0x10000;
      // For 0x1F600, `v` is 0xF600, which gives the units D83D and DE00.
      PushUnit(out, 0xD800 + (v >> 10));
      PushUnit(out, 0xDC00 + (v & 0x3FF));
    } else {
      PushUnit(out, code);
    }
  }
  return out;
}

std::wstring DecodeUtf16Le(std::span<const std::uint8_t> bytes) {
  std::wstring text;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // A last byte without a partner is taken as a low byte with a zero high byte: 41 00 42 decodes
    // to "AB".
    const std::uint32_t high = i + 1 < bytes.size() ? bytes[i + 1] : 0u;
    const std::uint32_t unit = bytes[i] | (high << 8);
    // A zero unit ends the text, and anything after it is ignored.
    if (unit == 0) {
      break;
    }
    // Code units are kept as they are (surrogates included): the values are ASCII, and what is
    // not is narrowed to '?' anyway.
    text.push_back(static_cast<wchar_t>(unit));
  }
  return text;
}

}  // namespace agent
