/*
 * Exercises FileKeyStore on a real folder in a temporary directory and checks both the returned
 * Status and what is left on disk. Each value is a file of its own in the store folder, which the
 * first successful write creates. Two failures are kept apart throughout: kOpenFailed concerns the
 * folder, kValueFailed a single value in it. The last test only looks at the shape of the default
 * path and touches no files.
 */
#include "agent/posix/file_key_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "agent/wide_text.h"
#include "support/temp_dir.h"

namespace agent::posix {
namespace {

using Status = KeyStore::Status;
constexpr auto kText = KeyStore::ValueKind::kText;
constexpr auto kSecret = KeyStore::ValueKind::kSecret;

// Uses lstat, so a link would show its own mode and not its target's. The mask drops the file type
// and keeps the permission, set-id and sticky bits: a regular file's 0100600 becomes 0600.
mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class FileKeyStoreTest : public ::testing::Test {
 protected:
  test_support::TempDir home;
  // Built from `home` and then handed to `store`, so the three members must stay in this order.
  // The folder does not exist yet when a test begins.
  std::filesystem::path folder = home / "config" / "tarvoneth" / "TRVPN";
  FileKeyStore store{folder};
};

TEST_F(FileKeyStoreTest, ReadsReportAMissingStoreAndAMissingValueApart) {
  EXPECT_EQ(store.Read(kUuidValue, kText).status, Status::kOpenFailed);
  ASSERT_EQ(store.Write(kUuidValue, L"id", kText), Status::kOk);
  EXPECT_EQ(store.Read(kPublicKeyValue, kText).status, Status::kValueFailed);
  const auto read = store.Read(kUuidValue, kText);
  EXPECT_EQ(read.status, Status::kOk);
  EXPECT_EQ(read.text, L"id");
}

TEST_F(FileKeyStoreTest, FolderAndFilesArePrivateFromTheStartWhateverTheUmask) {
  // A umask of 0 takes no bits away, so the 0700 and 0600 below can come only from the store. It
  // is put back before the first ASSERT, which could leave the test early.
  const mode_t previous = ::umask(0);
  const auto written = store.Write(kPrivateKeyValue, L"c2VjcmV0", kSecret);
  ::umask(previous);
  ASSERT_EQ(written, Status::kOk);
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(ModeOf(folder.parent_path()), 0700u);
  EXPECT_EQ(ModeOf(folder / "TR_PRI_KEY"), 0600u);

  // Stored as UTF-16LE, without terminator; no temporary file is left behind.
  std::ifstream file(folder / "TR_PRI_KEY", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  // Eight characters make 16 bytes, and the explicit length is needed because the text holds
  // zeros. The literal is cut after each "\0", since a digit right behind it would be read as part
  // of the octal escape.
  EXPECT_EQ(bytes, std::string("c\0"
                               "2\0"
                               "V\0"
                               "j\0"
                               "c\0"
                               "m\0"
                               "V\0"
                               "0\0",
                               16));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(FileKeyStoreTest, ValueDataIsLimitedTo1024Bytes) {
  // 512 characters of two bytes are exactly 1024 bytes; 513 make 1026. The longer value is still
  // written with kOk, and it is the read that refuses it.
  ASSERT_EQ(store.Write(kUuidValue, std::wstring(512, L'x'), kText), Status::kOk);
  EXPECT_EQ(store.Read(kUuidValue, kText).text.size(), 512u);
  ASSERT_EQ(store.Write(kUuidValue, std::wstring(513, L'x'), kText), Status::kOk);
  EXPECT_EQ(store.Read(kUuidValue, kText).status, Status::kValueFailed);
}

TEST_F(FileKeyStoreTest, SymbolicLinksAreNeverFollowed) {
  ASSERT_EQ(store.Write(kUuidValue, L"id", kText), Status::kOk);
  const auto outside = home / "outside";
  { std::ofstream(outside) << "planted"; }

  std::filesystem::create_symlink(outside, folder / "TR_PUB_KEY");
  EXPECT_EQ(store.Read(kPublicKeyValue, kText).status, Status::kValueFailed);
  ASSERT_EQ(store.Write(kPublicKeyValue, L"key", kText), Status::kOk);
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "TR_PUB_KEY")) << "the link is replaced";
  // Reading the outside file shows that the write did not go through the link before replacing it.
  std::ifstream planted(outside);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(planted)), {}), "planted");

  // A store folder that is a link to elsewhere is not opened.
  const auto linkedFolder = home / "linked";
  std::filesystem::create_directory_symlink(folder, linkedFolder);
  FileKeyStore linked(linkedFolder);
  // The folder behind the link does hold TR_UUID, so this failure is due to the link and not to a
  // missing value.
  EXPECT_EQ(linked.Read(kUuidValue, kText).status, Status::kOpenFailed);
  EXPECT_EQ(linked.Write(kUuidValue, L"other", kText), Status::kOpenFailed);
}

TEST_F(FileKeyStoreTest, AFolderInThePlaceOfAValueFailsTheValueOnly) {
  // This also creates the store folder itself, so opening succeeds and only the value can fail. It
  // is the one entry counted at the end.
  std::filesystem::create_directories(folder / "TR_UUID");
  EXPECT_EQ(store.Read(kUuidValue, kText).status, Status::kValueFailed);
  EXPECT_EQ(store.Write(kUuidValue, L"id", kText), Status::kValueFailed);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
      << "the failed write removed its temporary file";
}

TEST(DefaultKeyStoreDirectory, IsUnderTheUsersConfigFolder) {
  const auto folder = DefaultKeyStoreDirectory();
  EXPECT_TRUE(folder.is_absolute());
  EXPECT_EQ(folder.filename(), "TRVPN");
  EXPECT_EQ(folder.parent_path().filename(), "tarvoneth");
  EXPECT_EQ(folder.parent_path().parent_path().filename(), ".config");
}

}  // namespace
}  // namespace agent::posix
