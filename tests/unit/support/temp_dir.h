#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A fresh private folder (mode 0700), removed with all it holds when the object goes: the one
// temporary folder of the native tree's tests, end-to-end tests, fuzz targets and benchmarks.
// Its name is `prefix` and six random characters; it lies under `parent`, by default the
// system's temporary folder (TMPDIR when set).
class TempDir {
 public:
  TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
  explicit TempDir(const std::filesystem::path& parent,
                   std::string_view prefix = "tarvoneth-test-");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs a shell command and returns what it printed on standard output.
std::string RunCommand(const std::string& command);

}  // namespace test_support
