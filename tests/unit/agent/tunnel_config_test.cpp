/*
 * Checks WriteTunnelConfig, which turns a TunnelConfig into the text of conn.conf and stores it
 * through a ConfigFile bound to the program folder. The answer is 1 when the file was written, 0
 * when a value was refused and kWriteFailed when good values could not be stored. The tests read
 * the file back from disk, since content, encoding, mode and leftovers matter as much as the
 * answer. A refused configuration must leave the earlier file byte for byte as it was.
 */
#include "agent/tunnel_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "agent/wide_text.h"
#include "contract/agent_contract.h"
#include "support/agent_fixture.h"

namespace agent {
namespace {

using test_support::ReadBytes;
using test_support::ReadUtf16Le;

const std::wstring kClientKey = L"yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
const std::wstring kServerKey = L"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";

// Every field is valid, so a test that changes one field knows what caused a refusal. The values
// are given by position: address, private key, DNS, peer key, endpoint host, endpoint port and
// allowed addresses.
TunnelConfig Sample() {
  return {L"10.7.0.2", kClientKey, L"1.1.1.1", kServerKey, L"203.0.113.7", L"51820", L"0.0.0.0/0"};
}

class TunnelConfigTest : public test_support::AgentFixture {
 protected:
  ConfigFile file{program.path(), out};
};

TEST_F(TunnelConfigTest, WritesTheNineLinesAsUtf16LeWithoutBomOrFinalBreak) {
  ASSERT_EQ(WriteTunnelConfig(file, out, Sample()), 1);
  const std::string expected =
      "[Interface]\nAddress = 10.7.0.2\nPrivateKey = " + Narrow(kClientKey) +
      "\nListenPort = 51820\nDNS = 1.1.1.1\n[Peer]\nPublicKey = " + Narrow(kServerKey) +
      "\nEndpoint = 203.0.113.7:51820\nAllowedIPs = 0.0.0.0/0";
  const std::string bytes = ReadBytes(ConfigPath());
  // The text is plain ASCII, so each character takes two bytes; the exact size rules out a
  // byte-order mark, a terminator and a final line break.
  ASSERT_EQ(bytes.size(), expected.size() * 2);
  // The length 2 is given because the literal holds a zero: '[' is stored low byte first, as 5B
  // 00.
  EXPECT_EQ(bytes.substr(0, 2), std::string("[\0", 2)) << "no byte-order mark";
  EXPECT_EQ(ReadUtf16Le(ConfigPath()), expected);
  EXPECT_THAT(TakeConsoleLines(), ::testing::ElementsAre("dir : " + ConfigPath().string()));

  struct stat info {};
  ASSERT_EQ(::stat(ConfigPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(TunnelConfigTest, ASecondWriteLeavesOnlyTheSecondConfiguration) {
  ASSERT_EQ(WriteTunnelConfig(file, out, Sample()), 1);
  TunnelConfig second = Sample();
  // A prefix length is accepted and kept as written, while the sample's address has none.
  second.address = L"10.9.0.5/32";
  second.endpointHost = L"vpn.example.net";
  // The list may have a blank after the comma and may mix IPv4 and IPv6 addresses.
  second.dns = L"9.9.9.9, 2620:fe::fe";
  ASSERT_EQ(WriteTunnelConfig(file, out, second), 1);
  const std::string text = ReadUtf16Le(ConfigPath());
  EXPECT_THAT(text, ::testing::HasSubstr("Address = 10.9.0.5/32\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("Endpoint = vpn.example.net:51820\n"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("10.7.0.2")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program.path()), {}), 3)
      << "TRVPNCmd, stub_mode and conn.conf: no temporary file is left";
}

TEST_F(TunnelConfigTest, SpecialButValidValuesKeepTheirLines) {
  TunnelConfig config = Sample();
  config.privateKey.clear();  // no key library: the line stays empty
  // Given without brackets; the writer adds them so that the port's colon can be told from those
  // in the address. A host that already has brackets is refused in the next test.
  config.endpointHost = L"2001:db8::1";
  ASSERT_EQ(WriteTunnelConfig(file, out, config), 1);
  const std::string text = ReadUtf16Le(ConfigPath());
  EXPECT_THAT(text, ::testing::HasSubstr("\nPrivateKey = \nListenPort"));
  EXPECT_THAT(text, ::testing::HasSubstr("\nEndpoint = [2001:db8::1]:51820\n"));
}

TEST_F(TunnelConfigTest, HostileValuesNeverReachTheFile) {
  // A good file has to exist first, so that the comparison at the end can show that no refused
  // value touched it.
  ASSERT_EQ(WriteTunnelConfig(file, out, Sample()), 1);
  const std::string before = ReadBytes(ConfigPath());

  struct Case {
    // A pointer to member lets each row name the field it replaces. The loop applies it to a fresh
    // sample, so no row affects the next.
    std::wstring TunnelConfig::*field;
    std::wstring value;
  };
  // The length 8 takes in the NUL after the seven characters; without it the string would end
  // before the NUL and be a valid address.
  const std::wstring nul(L"1.1.1.1\0", 8);
  // Line breaks would add lines of their own to the file, such as a PostUp command. Other rows sit
  // just past a limit: prefix 33, octet 256, ports 0 and 65536. Among the keys, 40 characters plus
  // "AA=" make 43 instead of 44, and the ending "Dh=" has the right length but sets a bit that
  // base64 of 32 bytes leaves zero.
  const std::vector<Case> cases = {
      {&TunnelConfig::dns, L"1.1.1.1\nPostUp = touch /tmp/owned"},
      {&TunnelConfig::dns, L"1.1.1.1\r\nPostUp = id"},
      {&TunnelConfig::dns, L"1.1.1.1\r"},
      {&TunnelConfig::dns, nul},
      {&TunnelConfig::dns, L"1.1.1.1,"},
      {&TunnelConfig::dns, L"example.com"},
      {&TunnelConfig::address, L"10.7.0.2\n[Peer]"},
      {&TunnelConfig::address, L"10.7.0.2/33"},
      {&TunnelConfig::address, L"10.7.0.256"},
      {&TunnelConfig::address, L"010.7.0.2"},
      {&TunnelConfig::address, L""},
      {&TunnelConfig::endpointHost, L"203.0.113.7\nPostUp = id"},
      {&TunnelConfig::endpointHost, L"a=b.example"},
      {&TunnelConfig::endpointHost, L"h\u00f6st.example"},
      {&TunnelConfig::endpointHost, L"-bad.example"},
      {&TunnelConfig::endpointHost, std::wstring(1000, L'a')},
      {&TunnelConfig::endpointHost, L"[::1]"},
      {&TunnelConfig::peerPublicKey, kServerKey.substr(0, 40) + L"AA="},
      {&TunnelConfig::peerPublicKey, kServerKey + L"\nPostUp = id"},
      {&TunnelConfig::peerPublicKey, L"xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dh="},
      {&TunnelConfig::peerPublicKey, L""},
      {&TunnelConfig::endpointPort, L"0"},
      {&TunnelConfig::endpointPort, L"65536"},
      {&TunnelConfig::endpointPort, L"-1"},
      {&TunnelConfig::endpointPort, L"51820\n[Peer]"},
      {&TunnelConfig::privateKey, L"short="},
  };
  for (const auto& c : cases) {
    TunnelConfig config = Sample();
    config.*(c.field) = c.value;
    EXPECT_EQ(WriteTunnelConfig(file, out, config), 0) << Narrow(c.value);
  }
  // A long but well-formed list fails the size bound, not the syntax.
  TunnelConfig huge = Sample();
  huge.dns = L"1.1.1.1";
  // Starts at 7 characters and adds 8 each time: 999 after 124 rounds is still under the limit, so
  // the list ends at 1007.
  while (huge.dns.size() < 1000) {
    huge.dns += L",1.1.1.1";
  }
  EXPECT_EQ(WriteTunnelConfig(file, out, huge), 0);

  EXPECT_EQ(ReadBytes(ConfigPath()), before) << "the previous file stays as it was";
}

TEST_F(TunnelConfigTest, ALinkPlantedAtThePathIsReplacedNotFollowed) {
  const auto target = home / "elsewhere";
  std::ofstream(target) << "untouched";
  // The link is there before the first write, so a writer that simply opened the path would
  // overwrite "untouched" in the target.
  std::filesystem::create_symlink(target, ConfigPath());
  ASSERT_EQ(WriteTunnelConfig(file, out, Sample()), 1);
  EXPECT_FALSE(std::filesystem::is_symlink(ConfigPath()));
  EXPECT_EQ(ReadBytes(target), "untouched");
}

TEST_F(TunnelConfigTest, AFailedWriteIsReportedAndDeleteIgnoresAMissingFile) {
  // The values are good but the folder does not exist, so the failure comes from creating the file
  // and is logged once for the debugger.
  ConfigFile nowhere(program / "missing-folder", out);
  EXPECT_EQ(WriteTunnelConfig(nowhere, out, Sample()),
            contract::agent_channel::modify_tunnel::kWriteFailed);
  EXPECT_EQ(debugger.Count(L"Error CreateFile\n"), 1);

  ASSERT_EQ(WriteTunnelConfig(file, out, Sample()), 1);
  file.DeleteConfigFile();
  EXPECT_FALSE(std::filesystem::exists(ConfigPath()));
  // Nothing is compared here: the call passes as long as it returns without throwing when the file
  // is already gone.
  file.DeleteConfigFile();
}

}  // namespace
}  // namespace agent
