/*
 * Checks how the agent makes, stores and repairs its identity: a device identifier and a WireGuard
 * key pair whose private half stays out of the answer and the reports. deviceID() reads the stored
 * values, fills in what is missing or unusable, and answers with JSON, while the fixture records
 * console lines and debugger messages. Tests damage the store between calls and compare the
 * answers before and after. The wg tool serves as an independent check that the two keys belong
 * together. Two further fixtures swap the library folder to make key generation fail.
 */
#include "agent/device_identity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "agent/wide_text.h"
#include "support/agent_fixture.h"

namespace {

using agent::KeyStore;
using test_support::AgentFixture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct ClientInfo {
  std::string deviceId;
  std::string publicKey;
};

// Expects exactly the two known members, so an extra one, such as a private key, fails the test. A
// missing member makes at() throw.
ClientInfo Parse(const std::string& json) {
  const auto parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed.size(), 2u) << json;
  return {parsed.at("device_id").get<std::string>(), parsed.at("public_key").get<std::string>()};
}

// Derives the public key with the wg tool, independently of the agent's own library. The inner
// block closes the file, and so flushes it, before the command reads it. The output is cut at its
// first newline.
std::string WgPubkey(const test_support::TempDir& dir, const std::string& privateKey) {
  const auto keyFile = dir / "private.key";
  {
    std::ofstream file(keyFile);
    file << privateKey << '\n';
  }
  std::string out = test_support::RunCommand("wg pubkey < '" + keyFile.string() + "'");
  return out.substr(0, out.find('\n'));
}

class DeviceIdentityTest : public AgentFixture {
 protected:
  // Reads the store directly, so the tests can compare what was kept with what deviceID()
  // answered.
  std::wstring Stored(std::wstring_view name) {
    return store.Read(name, KeyStore::ValueKind::kText).text;
  }
};

TEST_F(DeviceIdentityTest, FirstRunMakesAndStoresTheIdentityWithItsReports) {
  const std::string json = identity.deviceID();
  const ClientInfo info = Parse(json);

  EXPECT_TRUE(std::regex_match(
      info.deviceId, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
  EXPECT_EQ(info.publicKey.size(), 44u);
  EXPECT_EQ(info.publicKey.back(), '=');
  // Compares the whole text, so member order and the absence of blanks are fixed too, which
  // parsing alone would not show.
  EXPECT_EQ(json,
            "{\"device_id\":\"" + info.deviceId + "\",\"public_key\":\"" + info.publicKey + "\"}");

  // The order tells the story of a first run: the store cannot be opened, the identifier is found
  // empty and made, then both key reads fail because only the identifier exists yet.
  EXPECT_THAT(TakeConsoleLines(),
              ElementsAre("deviceID load", "Registry Open Error", "deviceID: empty",
                          "deviceID: " + info.deviceId, "RegQueryValueEx Error",
                          "RegQueryValueEx Error", json));
  const std::wstring library = (test_support::ProgramDirectory() / "tunnel.so").wstring();
  // After the two failed key reads come the library's path and the call into it, then an open and
  // a write for each of the two new keys.
  EXPECT_THAT(debugger.messages,
              ElementsAre(L"Registry Open Error\n", L"Registry Open NOT Error\n",
                          L"Registry Write Succss\n", L"RegQueryValueEx Error\n",
                          L"RegQueryValueEx Error\n", library, L"call tunnel_proc\n",
                          L"Registry Open NOT Error\n", L"Registry Write Succss\n",
                          L"Registry Open NOT Error\n", L"Registry Write Succss\n"));

  EXPECT_EQ(agent::Narrow(Stored(agent::kUuidValue)), info.deviceId);
  EXPECT_EQ(agent::Narrow(Stored(agent::kPublicKeyValue)), info.publicKey);
}

TEST_F(DeviceIdentityTest, SecondRunAnswersTheSameAndWritesNothing) {
  const std::string first = identity.deviceID();
  TakeConsoleLines();
  debugger.messages.clear();

  EXPECT_EQ(identity.deviceID(), first);
  const auto lines = TakeConsoleLines();
  // Stops the test here if lines are missing, since the index below would otherwise read past the
  // end.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "deviceID: not empty");
  EXPECT_TRUE(debugger.messages.empty()) << "no write, no error, no key generation";
}

TEST_F(DeviceIdentityTest, ThePrivateKeyMatchesThePublicKey) {
  const ClientInfo info = Parse(identity.deviceID());
  const agent::SecretText privateKey = identity.LoadPrivateKey();
  ASSERT_EQ(privateKey.reveal().size(), 44u);
  EXPECT_EQ(WgPubkey(home, privateKey.reveal()), info.publicKey);
  // The private key must not leak into either output, although generating it is reported in both.
  EXPECT_THAT(console.str(), ::testing::Not(HasSubstr(privateKey.reveal())));
  EXPECT_EQ(agent::Narrow(debugger.Joined()).find(privateKey.reveal()), std::string::npos);
}

// Each half of the pair is removed in turn, and either loss has to replace both keys, since a new
// half could not match the old one. The identifier stays. The second round starts from the pair
// the first one left.
TEST_F(DeviceIdentityTest, AMissingKeyReplacesThePair) {
  for (const auto name : {agent::kPrivateKeyValue, agent::kPublicKeyValue}) {
    const ClientInfo before = Parse(identity.deviceID());
    const std::string privateBefore = identity.LoadPrivateKey().reveal();
    std::filesystem::remove(home / "TRVPN" / agent::Narrow(name));

    const ClientInfo after = Parse(identity.deviceID());
    EXPECT_EQ(after.deviceId, before.deviceId);
    EXPECT_NE(after.publicKey, before.publicKey);
    EXPECT_NE(identity.LoadPrivateKey().reveal(), privateBefore);
    EXPECT_EQ(WgPubkey(home, identity.LoadPrivateKey().reveal()), after.publicKey);
  }
}

TEST(DeviceIdTest, OnlyTheAgentsOwnFormIsUsable) {
  const std::vector<std::pair<std::wstring, bool>> cases = {
      {L"0f8fad5b-d9cb-469f-a165-70867728950e", true},
      {L"0F8FAD5B-D9CB-469F-A165-70867728950E", false},  // never made upper-case
      {L"0f8fad5bd9cb469fa16570867728950e", false},
      {L"{0f8fad5b-d9cb-469f-a165-70867728950e}", false},
      {L"0f8fad5b-d9cb-469f-a165-70867728950", false},
      {L"0f8fad5b-d9cb-469f-a165-70867728950e0", false},
      {L"0f8fad5b-d9cb-469f-a165+70867728950e", false},
      {L"0f8fad5b-d9cb-469f-a165-7086772895\u00e9e", false},
      {L"???????", false},
      {L"", false},
  };
  for (const auto& [identifier, usable] : cases) {
    EXPECT_EQ(agent::IsUsableDeviceId(identifier), usable) << agent::Narrow(identifier);
  }
}

// Each row overwrites the identifier of a working identity and asks again. A text that can be read
// but is no identifier renews the keys as well; one that cannot be read gets a new identifier and
// keeps the keys. The limit lies between the rows: 512 characters at two bytes each fill the 1024
// bytes, and 513 need 1026.
TEST_F(DeviceIdentityTest, AStoredIdentifierIsKeptOnlyWhenUsable) {
  struct Case {
    std::wstring stored;
    const char* report;  // the console line after "deviceID load"
    bool kept;
    bool keysRenewed;
  };
  const std::vector<Case> cases = {
      {L"0f8fad5b-d9cb-469f-a165-70867728950e", "deviceID: not empty", true, false},
      // Readable (1024 bytes at most) but no identifier: made anew, and the keys with it.
      {std::wstring(512, L'a'), "deviceID: unusable, made anew with a new key pair", false, true},
      {L"abc\u00e9", "deviceID: unusable, made anew with a new key pair", false, true},
      // Too long to read: as if missing.
      {std::wstring(513, L'a'), "RegQueryValueEx Error", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(agent::Narrow(c.stored.substr(0, 40)));
    // Asking first makes sure that a full identity exists, so the comparison of public keys
    // further down has a real key to start from.
    const ClientInfo before = Parse(identity.deviceID());
    ASSERT_EQ(store.Write(agent::kUuidValue, c.stored, KeyStore::ValueKind::kText),
              KeyStore::Status::kOk);
    TakeConsoleLines();
    const ClientInfo info = Parse(identity.deviceID());
    const auto lines = TakeConsoleLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.report);
    if (c.kept) {
      EXPECT_EQ(info.deviceId, agent::Narrow(c.stored));
    } else {
      EXPECT_TRUE(agent::IsUsableDeviceId(agent::Widen(info.deviceId))) << info.deviceId;
      EXPECT_EQ(agent::Narrow(Stored(agent::kUuidValue)), info.deviceId) << "replaced";
    }
    EXPECT_EQ(info.publicKey != before.publicKey, c.keysRenewed);
    // Whether the keys were kept or renewed, the stored private key still has to belong to the
    // public key in the answer.
    EXPECT_EQ(WgPubkey(home, identity.LoadPrivateKey().reveal()), info.publicKey);
  }
}

// An oversized public key is reported and then handled like a missing one: a new pair is made and
// the answer has a key of normal length again.
TEST_F(DeviceIdentityTest, AKeyTooLongForItsBufferCountsAsMissing) {
  const ClientInfo before = Parse(identity.deviceID());
  ASSERT_EQ(
      store.Write(agent::kPublicKeyValue, std::wstring(128, L'k'), KeyStore::ValueKind::kText),
      KeyStore::Status::kOk);
  TakeConsoleLines();
  const ClientInfo after = Parse(identity.deviceID());
  EXPECT_THAT(TakeConsoleLines(), ::testing::Contains("not enough buffer"));
  EXPECT_EQ(debugger.Count(L"not enough buffer"), 1);
  EXPECT_NE(after.publicKey, before.publicKey);
  EXPECT_EQ(after.publicKey.size(), 44u);
}

class MissingLibraryTest : public AgentFixture {
 protected:
  MissingLibraryTest() : AgentFixture(EmptyDirectory()) {}
  // Static because it runs while the base class's argument is being worked out, before this
  // object's own part exists. The folder inside is static too, so later calls give the same path
  // and it lasts until the program ends.
  static std::filesystem::path EmptyDirectory() {
    static test_support::TempDir empty;
    return empty.path();
  }
};

TEST_F(MissingLibraryTest, TheAnswerKeepsTheIdentifierWithAnEmptyKey) {
  const ClientInfo info = Parse(identity.deviceID());
  EXPECT_EQ(info.deviceId.size(), 36u);
  EXPECT_EQ(info.publicKey, "");
  const std::wstring library = (EmptyDirectory() / "tunnel.so").wstring();
  const auto at = std::find(debugger.messages.begin(), debugger.messages.end(), library);
  // Both checks guard the read of the following message: the path has to be found, and something
  // has to come after it.
  ASSERT_NE(at, debugger.messages.end());
  ASSERT_NE(at + 1, debugger.messages.end());
  EXPECT_EQ(*(at + 1), L"tunnel.dll not found!\n");
  EXPECT_TRUE(identity.LoadPrivateKey().empty());

  // Both keys were stored empty, so the next call tries again.
  debugger.messages.clear();
  identity.deviceID();
  // Seeing the library's path again shows that the empty keys were not taken for a finished pair.
  EXPECT_EQ(debugger.Count(library), 1);
}

class LibraryWithoutExportTest : public AgentFixture {
 protected:
  LibraryWithoutExportTest() : AgentFixture(test_support::ProgramDirectory() / "no_export") {}
};

// Here the report of the call appears before the run is given up, unlike with a missing library,
// and the answer again has an empty key.
TEST_F(LibraryWithoutExportTest, GivesUpAfterTheLookUp) {
  EXPECT_EQ(Parse(identity.deviceID()).publicKey, "");
  EXPECT_EQ(debugger.Count(L"call tunnel_proc\n"), 1);
  EXPECT_EQ(debugger.Count(L"abort......\n"), 1);
}

}  // namespace
