/*
 * Checks how the tunnel's configuration file is written, replaced and deleted, and which access
 * rights it is created with. The fixture's tests write through WriteTunnelConfig into a temporary
 * program folder, then compare the bytes on disk, the console lines and the debugger messages. The
 * last test takes the security descriptor apart without making a file.
 */
#include "agent/private_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "agent/tunnel_config.h"
#include "agent/wide_text.h"
#include "agent/win32/private_file_security.h"
#include "contract/agent_contract.h"
#include "support/debugger_capture.h"
#include "support/temp_folder.h"

namespace agent::win32 {
namespace {

using wine_test::ReadBytes;

// The values go by position: address, private key, DNS, public key, host, port and allowed
// addresses. Only the host varies, so two written files differ in their Endpoint line alone.
TunnelConfig Config(const std::wstring& host) {
  return {L"10.8.0.2", L"dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo=",
          L"1.1.1.1",  L"hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=",
          host,        L"51820",
          L"0.0.0.0/0"};
}

class ConfigFileTest : public ::testing::Test {
 protected:
  // The order matters: `out` refers to the console and the debug output, and `file` is given
  // `out`, so each must be declared after what it uses. The capture comes first and so is
  // destroyed last.
  wine_test::DebuggerCapture debugger;
  wine_test::TempFolder program;
  std::unique_ptr<DebugOutput> debugOutput = CreateDebugOutput();
  std::ostringstream console;
  Diagnostics out{console, *debugOutput};
  ConfigFile file{program.path(), out};
};

TEST_F(ConfigFileTest, WritesExactlyTheLastConfigurationAsUtf16LeWithoutBomOrFinalBreak) {
  ASSERT_EQ(WriteTunnelConfig(file, out, Config(L"vpn-one.example")), 1);
  // The second host is shorter, 11 characters against 15, so writing over the old file without
  // cutting it would leave a tail that the byte comparison finds.
  ASSERT_EQ(WriteTunnelConfig(file, out, Config(L"203.0.113.7")), 1);

  const std::wstring expected =
      L"[Interface]\nAddress = 10.8.0.2\nPrivateKey = "
      L"dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo=\n"
      L"ListenPort = 51820\nDNS = 1.1.1.1\n[Peer]\n"
      L"PublicKey = hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=\nEndpoint = 203.0.113.7:51820\n"
      L"AllowedIPs = 0.0.0.0/0";
  const auto bytes = ReadBytes(program / L"conn.conf");
  EXPECT_EQ(bytes, EncodeUtf16Le(expected));
  ASSERT_GE(bytes.size(), 2u);
  // "[" in UTF-16LE is 0x5B 0x00; a byte-order mark would start the file with 0xFF 0xFE.
  EXPECT_EQ(bytes[0], 0x5B);
  EXPECT_EQ(bytes[1], 0x00);
  // One line for each of the two successful writes.
  EXPECT_EQ(console.str(), "dir : " + Narrow((program / L"conn.conf").wstring()) + "\n" +
                               "dir : " + Narrow((program / L"conn.conf").wstring()) + "\n");
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program.path()), {}), 1);

  file.DeleteConfigFile();
  EXPECT_FALSE(std::filesystem::exists(program / L"conn.conf"));
  file.DeleteConfigFile();  // a missing file is no error
}

TEST_F(ConfigFileTest, AFileHeldByAnotherWriterStaysAsItWas) {
  ASSERT_EQ(WriteTunnelConfig(file, out, Config(L"vpn-one.example")), 1);
  const auto before = ReadBytes(program / L"conn.conf");
  {
    // Another writer that shares nothing.
    const UniqueFileHandle held(::CreateFileW((program / L"conn.conf").c_str(), GENERIC_WRITE, 0,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                              nullptr));
    ASSERT_TRUE(held);
    // Drops what the first write may have sent, so that the list below holds the failed attempt's
    // message alone.
    debugger.clear();
    EXPECT_EQ(WriteTunnelConfig(file, out, Config(L"203.0.113.7")),
              contract::agent_channel::modify_tunnel::kWriteFailed);
    EXPECT_THAT(debugger.messages(), ::testing::ElementsAre(L"Error CreateFile\n"));
  }
  // Read after the block, once the handle is closed: with a share mode of 0 nobody else could open
  // the file.
  EXPECT_EQ(ReadBytes(program / L"conn.conf"), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program.path()), {}), 1)
      << "the temporary file is removed again";

  const wine_test::TempFolder gone;
  // The folder itself is missing here, which must give the same result code as a file that cannot
  // be replaced.
  ConfigFile nowhere(gone / L"missing", out);
  EXPECT_EQ(nowhere.WriteConfigFile(L"[Interface]"),
            contract::agent_channel::modify_tunnel::kWriteFailed);
}

// Wine rebuilds a file's descriptor from Unix bits when it is read back, so the descriptor is
// checked as it is handed to CreateFileW: on Windows it is what the file gets.
TEST(PrivateFileSecurity, GrantsSystemAndAdministratorsOnlyWithNothingInherited) {
  // The DACL, its entries and their SIDs read below are pointers into this memory, so the
  // descriptor must outlive them.
  const UniqueLocalMemory descriptor = PrivateFileSecurityDescriptor();
  ASSERT_TRUE(descriptor);
  auto* sd = static_cast<PSECURITY_DESCRIPTOR>(descriptor.get());
  ASSERT_TRUE(::IsValidSecurityDescriptor(sd));

  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(::GetSecurityDescriptorControl(sd, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the folder's entries are not inherited";

  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
  // A descriptor without a DACL is a separate case from one with a null DACL; both would leave
  // access open, so both are ruled out.
  ASSERT_TRUE(present);
  ASSERT_NE(dacl, nullptr) << "a null DACL would grant everyone everything";
  ASSERT_EQ(dacl->AceCount, 2);

  std::vector<WELL_KNOWN_SID_TYPE> granted;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    // The cast above fits only this entry type, so the type is checked before Mask and SidStart
    // are read.
    ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
    // SidStart is the first part of a SID stored inside the entry, so its address serves as the
    // SID's.
    PSID sid = &allowed->SidStart;
    // A SID that is neither of the two adds nothing, and one that is granted twice is added twice;
    // either way the final comparison fails.
    for (const auto type : {WinLocalSystemSid, WinBuiltinAdministratorsSid}) {
      if (::IsWellKnownSid(sid, type)) {
        granted.push_back(type);
      }
    }
  }
  EXPECT_THAT(granted,
              ::testing::UnorderedElementsAre(WinLocalSystemSid, WinBuiltinAdministratorsSid));
}

}  // namespace
}  // namespace agent::win32
