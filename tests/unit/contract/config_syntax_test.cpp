/*
 * Checks the syntax rules for configuration values on valid texts and near misses. Each row of the
 * table goes through the narrow check and, widened by `Wide`, through the wide one, and both must
 * give the expected verdict. Comma-separated lists and wide characters outside ASCII have tests of
 * their own.
 */
#include "contract/config_syntax.h"

#include <gtest/gtest.h>

#include <string>

namespace contract {
namespace {

// The same check on the narrow text and on its wide form, which must agree.
struct Check {
  bool (*narrow)(std::string_view);
  bool (*wide)(std::wstring_view);
};
// The check's name is overloaded; the type of each member pointer picks the narrow or the wide
// version.
constexpr Check kIpAddress{&IsIpAddress, &IsIpAddress};
constexpr Check kWithPrefix{&IsIpAddressWithPrefix, &IsIpAddressWithPrefix};
constexpr Check kKey{&IsWireGuardKey, &IsWireGuardKey};
constexpr Check kHost{&IsHostName, &IsHostName};
constexpr Check kPort{&IsPort, &IsPort};

// Character by character, as the agent widens its ASCII values.
std::wstring Wide(std::string_view text) {
  std::wstring wide;
  for (const char c : text) {
    // Goes through `unsigned char`, so that the byte 0xC3 becomes 0x00C3 even where `char` is
    // signed, not a sign-extended value.
    wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  }
  return wide;
}

TEST(ConfigSyntax, AcceptsOnlyWellFormedValuesInBothWidths) {
  struct Case {
    Check check;
    std::string text;
    bool valid;
  };
  // A key is 32 bytes in base64, 44 characters with one "=" at the end; the bad ones lack the
  // padding, have too much of it, use "-" from the URL alphabet or are too short. The host with a
  // NUL is given its length, since a plain literal would end at the NUL and test just "a".
  const Case cases[] = {
      {kIpAddress, "0.0.0.0", true},
      {kIpAddress, "255.255.255.255", true},
      {kIpAddress, "1.2.3", false},
      {kIpAddress, "1.2.3.4.5", false},
      {kIpAddress, "1.2.3.04", false},
      {kIpAddress, "1..3.4", false},
      {kIpAddress, "::", true},
      {kIpAddress, "::1", true},
      {kIpAddress, "fe80::1:2", true},
      {kIpAddress, "1:2:3:4:5:6:7:8", true},
      {kIpAddress, "::ffff:192.0.2.1", true},
      {kIpAddress, "1:2:3:4:5:6:7:8:9", false},
      {kIpAddress, "1::2::3", false},
      {kIpAddress, "12345::", false},
      {kIpAddress, "1:2:", false},
      {kIpAddress, ":1::", false},
      {kIpAddress, "g::1", false},
      {kIpAddress, "1.1.1.1\n", false},
      {kWithPrefix, "10.0.0.2/32", true},
      {kWithPrefix, "10.0.0.2/", false},
      {kWithPrefix, "fd00::2/128", true},
      {kWithPrefix, "fd00::2/129", false},
      {kKey, "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=", true},
      {kKey, "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg", false},
      {kKey, "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8D==", false},
      {kKey, "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8D-=", false},
      {kKey, "abc=", false},
      {kHost, "vpn.example.net", true},
      {kHost, "a-1.b", true},
      {kHost, "a..b", false},
      {kHost, "a.b.", false},
      {kHost, "a_b.example", false},
      {kHost, "a b", false},
      {kHost, "h\xc3\xb6st.example", false},
      {kHost, std::string("a\0b", 3), false},
      {kPort, "1", true},
      {kPort, "65535", true},
      {kPort, "0", false},
      {kPort, "65536", false},
      {kPort, "051820", false},
      {kPort, "+80", false},
      {kPort, "-1", false},
      {kPort, "99999999999", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.check.narrow(c.text), c.valid) << c.text;
    EXPECT_EQ(c.check.wide(Wide(c.text)), c.valid) << "wide " << c.text;
  }
}

TEST(ConfigSyntax, ListsTakeEveryEntryWithBlanksAroundCommas) {
  EXPECT_TRUE(IsListOf("1.1.1.1, 8.8.8.8,2606:4700::1111", &IsIpAddress));
  EXPECT_TRUE(IsListOf(L"1.1.1.1, 8.8.8.8,2606:4700::1111", &IsIpAddress));
  // An empty entry spoils the whole list.
  EXPECT_FALSE(IsListOf("1.1.1.1,,8.8.8.8", &IsIpAddress));
  EXPECT_FALSE(IsListOf("1.1.1.1;8.8.8.8", &IsIpAddress));
  // Blanks around a comma means spaces: a tab or a line break is refused.
  EXPECT_FALSE(IsListOf(L"1.1.1.1,\t8.8.8.8", &IsIpAddress));
  EXPECT_FALSE(IsListOf("1.1.1.1,\r\n8.8.8.8", &IsIpAddress));
}

TEST(ConfigSyntax, AWideCharacterOutsideAsciiNeverPasses) {
  // U+FF11 is a full-width digit one; U+0130 a dotted capital I.
  EXPECT_FALSE(IsPort(L"\uff11"));
  // The low byte of U+0130 is 0x30, the digit 0, so a check that cut the character to a byte would
  // see "0.example".
  EXPECT_FALSE(IsHostName(L"\u0130.example"));
  EXPECT_FALSE(IsIpAddress(L"1.1.1.\uff11"));
}

}  // namespace
}  // namespace contract
