#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// A fresh private folder under the system's temporary folder, removed with all it holds when
// the object goes.
class TempDir {
 public:
  TempDir();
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
