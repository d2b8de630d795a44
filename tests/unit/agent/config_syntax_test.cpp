/*
 * Checks the validators for values in a tunnel configuration: addresses, addresses with a prefix,
 * WireGuard keys, host names, ports and comma-separated lists. One table pairs a validator with a
 * text and the expected verdict. The list test passes a validator to IsListOf, which applies it to
 * the entries.
 */
#include "agent/config_syntax.h"

#include <gtest/gtest.h>

#include "agent/wide_text.h"

namespace agent {
namespace {

TEST(ConfigSyntax, AcceptsOnlyWellFormedValues) {
  struct Case {
    // A plain function pointer lets validators with the same signature share the table and its
    // loop.
    bool (*check)(std::wstring_view);
    const wchar_t* text;
    bool valid;
  };
  // The rows sit on the edges of each form. A prefix of 128 passes for IPv6 and 129 does not;
  // leading zeros fail in an address part and in a port. A key is 32 bytes in base64, which is 44
  // characters ending in one equals sign, so 43 characters fail, and so do 44 ending in two, which
  // hold only 31 bytes.
  const Case cases[] = {
      {&IsIpAddress, L"0.0.0.0", true},
      {&IsIpAddress, L"255.255.255.255", true},
      {&IsIpAddress, L"1.2.3", false},
      {&IsIpAddress, L"1.2.3.4.5", false},
      {&IsIpAddress, L"1.2.3.04", false},
      {&IsIpAddress, L"1..3.4", false},
      {&IsIpAddress, L"::", true},
      {&IsIpAddress, L"::1", true},
      {&IsIpAddress, L"fe80::1:2", true},
      {&IsIpAddress, L"1:2:3:4:5:6:7:8", true},
      {&IsIpAddress, L"::ffff:192.0.2.1", true},
      {&IsIpAddress, L"1:2:3:4:5:6:7:8:9", false},
      {&IsIpAddress, L"1::2::3", false},
      {&IsIpAddress, L"12345::", false},
      {&IsIpAddress, L"1:2:", false},
      {&IsIpAddress, L":1::", false},
      {&IsIpAddress, L"g::1", false},
      {&IsIpAddressWithPrefix, L"10.0.0.2/32", true},
      {&IsIpAddressWithPrefix, L"10.0.0.2/", false},
      {&IsIpAddressWithPrefix, L"fd00::2/128", true},
      {&IsIpAddressWithPrefix, L"fd00::2/129", false},
      {&IsWireGuardKey, L"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=", true},
      {&IsWireGuardKey, L"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg", false},
      {&IsWireGuardKey, L"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8D==", false},
      {&IsWireGuardKey, L"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8D-=", false},
      {&IsHostName, L"vpn.example.net", true},
      {&IsHostName, L"a-1.b", true},
      {&IsHostName, L"a..b", false},
      {&IsHostName, L"a.b.", false},
      {&IsHostName, L"a_b.example", false},
      {&IsHostName, L"a b", false},
      {&IsPort, L"1", true},
      {&IsPort, L"65535", true},
      {&IsPort, L"051820", false},
      {&IsPort, L"+80", false},
      {&IsPort, L"99999999999", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.check(c.text), c.valid) << Narrow(c.text);
  }
}

// A space after the comma is accepted but a tab is not, an empty entry spoils the whole list, and
// a semicolon does not separate entries.
TEST(ConfigSyntax, ListsTakeEveryEntryWithBlanksAroundCommas) {
  EXPECT_TRUE(IsListOf(L"1.1.1.1, 8.8.8.8,2606:4700::1111", &IsIpAddress));
  EXPECT_FALSE(IsListOf(L"1.1.1.1,,8.8.8.8", &IsIpAddress));
  EXPECT_FALSE(IsListOf(L"1.1.1.1;8.8.8.8", &IsIpAddress));
  EXPECT_FALSE(IsListOf(L"1.1.1.1,\t8.8.8.8", &IsIpAddress));
}

}  // namespace
}  // namespace agent
