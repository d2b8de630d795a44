#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace wine_test {

// A fresh folder under the user's temporary folder, whose name holds a blank, removed with all
// it holds when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::wstring& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The folder of the running test program, where the build puts tunnel.dll and TRVPNCmd.exe.
std::filesystem::path ProgramFolder();

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file);
// UTF-16LE bytes as text, one character per two bytes.
std::wstring ReadUtf16Le(const std::filesystem::path& file);
// Text as ASCII bytes, for comparing console output.
std::string Ascii(const std::wstring& text);

}  // namespace wine_test
