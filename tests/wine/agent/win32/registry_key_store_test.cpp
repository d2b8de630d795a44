/*
 * Checks the device's identity and key pair as they are kept in the current user's registry.
 * DeviceIdentity works on the real key store and a fixture key library, while the helpers read and
 * write the same values directly, so that types, sizes and bytes can be checked without the
 * store's own conversions. Tests change or delete single values between calls to deviceID() and
 * look at what is reused and what is made anew. Console lines and debugger messages show which
 * path was taken.
 */
#include "agent/win32/registry_key_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "agent/device_identity.h"
#include "agent/wide_text.h"
#include "agent/win32/dpapi.h"
#include "support/debugger_capture.h"
#include "support/temp_folder.h"

namespace agent::win32 {
namespace {

using ::testing::ElementsAre;

// The base64 texts of the fixture key library's two pairs (RFC 7748's test vectors).
constexpr const char* kAlicePublic = "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=";
constexpr const char* kAlicePrivate = "dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo=";
constexpr const char* kBobPublic = "3p7bfXt9wbTTW2HC7OQ1Nz+DQ8hbeGdNrfx+FG+IK08=";
constexpr const char* kBobPrivate = "XasIfmJKikt54X+Lg4AO5m87sSkmGLb9HC+LJ/+I4Os=";

// `found` tells a value that is missing from one that exists with no bytes; both leave `bytes`
// empty.
struct RawValue {
  DWORD type = REG_NONE;
  std::vector<std::uint8_t> bytes;
  bool found = false;
};

// Reads a value of whatever type, in two calls: the first gives type and size, the second fills
// the buffer. A missing key or value ends after the first call with `found` still false.
RawValue ReadRaw(const wchar_t* name) {
  RawValue value;
  DWORD size = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, RegistryKeyStore::kSubKey, name, RRF_RT_ANY | RRF_NOEXPAND,
                     &value.type, nullptr, &size) != ERROR_SUCCESS) {
    return value;
  }
  value.bytes.resize(size);
  value.found =
      ::RegGetValueW(HKEY_CURRENT_USER, RegistryKeyStore::kSubKey, name, RRF_RT_ANY | RRF_NOEXPAND,
                     &value.type, value.bytes.data(), &size) == ERROR_SUCCESS;
  // The second call sets `size` to what it delivered, which may be less than was asked for.
  value.bytes.resize(size);
  return value;
}

// Stores the bytes as given, adding no terminator, and makes the key if it is missing, so a test
// can plant values the store would not write itself. A failed ASSERT leaves just this helper; the
// calling test runs on, though it is marked as failed.
void SetRaw(const wchar_t* name, DWORD type, const std::vector<std::uint8_t>& bytes) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, RegistryKeyStore::kSubKey, 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(::RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
}

std::string Utf16LeText(const std::vector<std::uint8_t>& bytes) {
  return Narrow(DecodeUtf16Le(bytes));
}

struct ClientInfo {
  std::string deviceId;
  std::string publicKey;
};

// The answer must hold exactly these two members: a third fails the size check, and a missing one
// makes at() throw.
ClientInfo Parse(const std::string& json) {
  const auto parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed.size(), 2u) << json;
  return {parsed.at("device_id").get<std::string>(), parsed.at("public_key").get<std::string>()};
}

// The product's key store on the prefix's own registry, emptied before each test, so that
// each test starts from a clean profile.
class RegistryKeyStoreTest : public ::testing::Test {
 protected:
  // Cleaning before as well as after also covers values left by a run that was broken off.
  RegistryKeyStoreTest() { RemoveStore(); }
  ~RegistryKeyStoreTest() override { RemoveStore(); }

  // The result is ignored because the tree is not there on a clean profile. It takes the whole
  // product key, not just the store's subkey.
  static void RemoveStore() { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarvoneth"); }

  // Returns the lines printed since the last call and empties the console, so a test can set aside
  // the output of its preparation.
  std::vector<std::string> TakeConsoleLines() {
    std::vector<std::string> lines;
    std::istringstream in(console.str());
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    console.str("");
    return lines;
  }

  // Declared in order of use: `identity` is given the store, the program folder and `out`, and
  // `out` refers to the console and the debug output, so these must exist before it and go after
  // it.
  wine_test::DebuggerCapture debugger;
  std::unique_ptr<KeyStore> store = CreateUserKeyStore();
  std::unique_ptr<DebugOutput> debugOutput = CreateDebugOutput();
  std::ostringstream console;
  Diagnostics out{console, *debugOutput};
  std::filesystem::path programFolder = wine_test::ProgramFolder();
  DeviceIdentity identity{*store, programFolder, out};
};

TEST_F(RegistryKeyStoreTest, FirstRunMakesTheIdentityAndStoresItWithExactTypesAndSizes) {
  const std::string json = identity.deviceID();
  const ClientInfo info = Parse(json);

  EXPECT_TRUE(std::regex_match(
      info.deviceId, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
      << info.deviceId;
  EXPECT_EQ(info.publicKey, kAlicePublic) << "the key library's first pair";
  EXPECT_EQ(json,
            "{\"device_id\":\"" + info.deviceId + "\",\"public_key\":\"" + info.publicKey + "\"}");
  // The first lookup fails at opening the key, because RemoveStore left none. Writing the
  // identifier creates it, so the two lookups that follow get as far as the value and fail there
  // instead.
  EXPECT_THAT(TakeConsoleLines(),
              ElementsAre("deviceID load", "Registry Open Error", "deviceID: empty",
                          "deviceID: " + info.deviceId, "RegQueryValueEx Error",
                          "RegQueryValueEx Error", json));
  // Through OutputDebugStringW, as a debugger sees it.
  EXPECT_THAT(
      debugger.messages(),
      ElementsAre(L"Registry Open Error\n", L"Registry Open NOT Error\n",
                  L"Registry Write Succss\n", L"RegQueryValueEx Error\n",
                  L"RegQueryValueEx Error\n", (programFolder / L"tunnel.dll").wstring(),
                  L"call tunnel_proc\n", L"Registry Open NOT Error\n", L"Registry Write Succss\n",
                  L"Registry Open NOT Error\n", L"Registry Write Succss\n"));

  const RawValue uuid = ReadRaw(L"TR_UUID");
  EXPECT_EQ(uuid.type, static_cast<DWORD>(REG_SZ));
  // 36 characters of two bytes each make 72; a stored terminator would make it 74.
  EXPECT_EQ(uuid.bytes.size(), 72u) << "36 characters, no terminator";
  EXPECT_EQ(Utf16LeText(uuid.bytes), info.deviceId);

  const RawValue publicKey = ReadRaw(L"TR_PUB_KEY");
  EXPECT_EQ(publicKey.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(publicKey.bytes.size(), 88u);
  EXPECT_EQ(Utf16LeText(publicKey.bytes), kAlicePublic);

  const RawValue privateKey = ReadRaw(L"TR_PRI_KEY");
  EXPECT_EQ(privateKey.type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(Utf16LeText(privateKey.bytes).find(kAlicePrivate), std::string::npos)
      << "never stored in the clear";
  // Undoing the protection must give back the same UTF-16LE text, 44 characters or 88 bytes, that
  // the library's base64 key has.
  const auto plain = UnprotectForUser(privateKey.bytes);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->size(), 88u) << "44 UTF-16LE characters, no terminator";
  EXPECT_EQ(Utf16LeText(*plain), kAlicePrivate);
  EXPECT_EQ(identity.LoadPrivateKey().reveal(), kAlicePrivate);
}

TEST_F(RegistryKeyStoreTest, SecondRunAnswersTheSameAndWritesNothing) {
  const std::string first = identity.deviceID();
  const RawValue privateBefore = ReadRaw(L"TR_PRI_KEY");
  // Both captures are emptied so that the checks below see the second call alone.
  TakeConsoleLines();
  debugger.clear();

  EXPECT_EQ(identity.deviceID(), first);
  const auto lines = TakeConsoleLines();
  ASSERT_GE(lines.size(), 2u);
  // Index 0 is left to the "deviceID load" line that opens the call.
  EXPECT_EQ(lines[1], "deviceID: not empty");
  EXPECT_TRUE(debugger.messages().empty()) << "no write, no error, no key generation";
  // DPAPI gives different bytes each time it protects the same text, so equal bytes show that the
  // key was not written again.
  EXPECT_EQ(ReadRaw(L"TR_PRI_KEY").bytes, privateBefore.bytes);
}

TEST_F(RegistryKeyStoreTest, OnlyThePrivateKeyDeletedMakesANewPair) {
  const ClientInfo before = Parse(identity.deviceID());
  // The identifier and the public key stay in the registry, so the store now holds half a pair.
  ASSERT_EQ(::RegDeleteKeyValueW(HKEY_CURRENT_USER, RegistryKeyStore::kSubKey, L"TR_PRI_KEY"),
            ERROR_SUCCESS);

  const ClientInfo after = Parse(identity.deviceID());
  EXPECT_EQ(after.deviceId, before.deviceId);
  // The fixture library gave the Alice pair first, so Bob's key proves that it was asked again and
  // that the old public key was not kept.
  EXPECT_EQ(after.publicKey, kBobPublic) << "the public key changes with the pair";
  EXPECT_EQ(Utf16LeText(ReadRaw(L"TR_PUB_KEY").bytes), kBobPublic);
  EXPECT_EQ(identity.LoadPrivateKey().reveal(), kBobPrivate);
}

TEST_F(RegistryKeyStoreTest, APlainTextPrivateKeyIsUsedAndNotRewritten) {
  identity.deviceID();
  const auto plainKey = EncodeUtf16Le(Widen(kBobPrivate));
  // Puts Bob's key, unprotected, where Alice's was stored; getting Bob's back shows that the value
  // comes from the registry and that its type decides how it is read.
  SetRaw(L"TR_PRI_KEY", REG_SZ, plainKey);
  debugger.clear();

  EXPECT_EQ(identity.LoadPrivateKey().reveal(), kBobPrivate);
  const RawValue stored = ReadRaw(L"TR_PRI_KEY");
  EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(stored.bytes, plainKey);
  // A rewrite would have left its "Registry Write Succss" message here.
  EXPECT_TRUE(debugger.messages().empty());
}

TEST_F(RegistryKeyStoreTest, UnreadableValuesCountAsMissing) {
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<std::uint8_t> bytes;
    KeyStore::ValueKind kind;
    KeyStore::Status status;
  };
  // 512 characters are 1024 bytes, the most that the store reads. The cases step around that
  // limit: 511 characters (1022 bytes) fit even with a terminator, 513 (1026 bytes) do not fit at
  // all.
  const std::vector<std::uint8_t> justFits = EncodeUtf16Le(std::wstring(512, L'a'));
  // Wine's RegQueryValueExW wants room for a terminator it adds to a REG_SZ, so 1024 bytes of
  // text are one character too many there; Windows reads them.
  const auto justFitsStatus =
      wine_test::RunningUnderWine() ? KeyStore::Status::kValueFailed : KeyStore::Status::kOk;
  const std::vector<Case> cases = {
      {L"TR_UUID", REG_SZ, justFits, KeyStore::ValueKind::kText, justFitsStatus},
      {L"TR_UUID", REG_SZ, EncodeUtf16Le(std::wstring(511, L'a')), KeyStore::ValueKind::kText,
       KeyStore::Status::kOk},
      {L"TR_UUID", REG_SZ, EncodeUtf16Le(std::wstring(513, L'a')), KeyStore::ValueKind::kText,
       KeyStore::Status::kValueFailed},
      {L"TR_PRI_KEY",
       REG_BINARY,
       {1, 2, 3, 4},
       KeyStore::ValueKind::kSecret,
       KeyStore::Status::kValueFailed},  // not DPAPI data of this user
  };
  for (const auto& c : cases) {
    // Each case overwrites the value of the one before, so the order of the cases does not matter.
    SetRaw(c.name, c.type, c.bytes);
    const auto read = store->Read(c.name, c.kind);
    EXPECT_EQ(read.status, c.status) << Narrow(c.name) << " " << c.bytes.size();
    // A failed read promises no text, so the content is compared only after a successful one.
    if (c.status == KeyStore::Status::kOk) {
      EXPECT_EQ(EncodeUtf16Le(read.text), c.bytes);
    }
  }
}

TEST_F(RegistryKeyStoreTest, AnOverLongIdentifierIsReplaced) {
  // 1026 bytes are over the store's limit, so the value counts as missing and a new identifier is
  // written over it.
  SetRaw(L"TR_UUID", REG_SZ, EncodeUtf16Le(std::wstring(513, L'a')));
  const ClientInfo info = Parse(identity.deviceID());
  const auto lines = TakeConsoleLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "RegQueryValueEx Error");
  EXPECT_EQ(lines[2], "deviceID: empty");
  EXPECT_EQ(info.deviceId.size(), 36u);
  EXPECT_EQ(Utf16LeText(ReadRaw(L"TR_UUID").bytes), info.deviceId);
}

TEST_F(RegistryKeyStoreTest, AnUnusableIdentifierIsMadeAnewWithANewKeyPair) {
  const ClientInfo before = Parse(identity.deviceID());
  // The check on Bob's key below means something only if the first call used up Alice's pair.
  ASSERT_EQ(before.publicKey, kAlicePublic);
  // What a damaged store reads as: text, but no identifier the controller takes.
  SetRaw(L"TR_UUID", REG_SZ, EncodeUtf16Le(L"\u00bf\u00bf\u00bf\u00bf\u00bf\u00bf\u00bf"));
  TakeConsoleLines();

  const ClientInfo after = Parse(identity.deviceID());
  const auto lines = TakeConsoleLines();
  ASSERT_GE(lines.size(), 3u);
  // This value can be read, unlike the over-long one, so it is turned down for its content and
  // with a message of its own.
  EXPECT_EQ(lines[1], "deviceID: unusable, made anew with a new key pair");
  EXPECT_TRUE(IsUsableDeviceId(Widen(after.deviceId))) << after.deviceId;
  EXPECT_EQ(Utf16LeText(ReadRaw(L"TR_UUID").bytes), after.deviceId);
  EXPECT_EQ(after.publicKey, kBobPublic) << "the key pair is renewed with the identifier";
  EXPECT_EQ(identity.LoadPrivateKey().reveal(), kBobPrivate);
}

TEST_F(RegistryKeyStoreTest, WithoutTheKeyLibraryTheAnswerKeepsTheIdentifier) {
  // A folder without tunnel.dll: an identifier can still be made, but no key pair.
  const wine_test::TempFolder empty;
  DeviceIdentity withoutLibrary(*store, empty.path(), out);
  const ClientInfo info = Parse(withoutLibrary.deviceID());
  EXPECT_EQ(info.deviceId.size(), 36u);
  EXPECT_EQ(info.publicKey, "");

  const auto messages = debugger.messages();
  // The path tried is logged just before the failure, so the message after it is the one looked
  // at; the two ASSERTs keep the iterator from being read past the end.
  const auto at = std::find(messages.begin(), messages.end(), (empty / L"tunnel.dll").wstring());
  ASSERT_NE(at, messages.end());
  ASSERT_NE(at + 1, messages.end());
  EXPECT_EQ(*(at + 1), L"tunnel.dll not found!\n");

  // Both stored empty: a REG_SZ of no bytes, and the protected empty text.
  const RawValue publicKey = ReadRaw(L"TR_PUB_KEY");
  // Without `found`, an empty value could not be told from one that was not written.
  EXPECT_TRUE(publicKey.found);
  EXPECT_EQ(publicKey.type, static_cast<DWORD>(REG_SZ));
  EXPECT_TRUE(publicKey.bytes.empty());
  const RawValue privateKey = ReadRaw(L"TR_PRI_KEY");
  EXPECT_EQ(privateKey.type, static_cast<DWORD>(REG_BINARY));
  const auto plain = UnprotectForUser(privateKey.bytes);
  // A value here means that the data was unprotected successfully, so the empty text below is the
  // stored content and not a failed read.
  ASSERT_TRUE(plain.has_value());
  EXPECT_TRUE(plain->empty());

  // The next call with the library makes the pair.
  EXPECT_EQ(Parse(identity.deviceID()).publicKey.size(), 44u);
}

TEST_F(RegistryKeyStoreTest, ALibraryWithoutTheExportIsGivenUp) {
  DeviceIdentity noExport(*store, programFolder / L"no_export", out);
  EXPECT_EQ(Parse(noExport.deviceID()).publicKey, "");
  const auto messages = debugger.messages();
  // One of each: the attempt gets as far as announcing the call, unlike with a missing library,
  // and is then given up without a second try.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), L"call tunnel_proc\n"), 1);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), L"abort......\n"), 1);
}

}  // namespace
}  // namespace agent::win32
