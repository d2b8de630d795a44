/*
 * Gives tests a folder of their own and small readers for the files that programs leave behind. A
 * TempFolder owns its directory from construction to destruction, while the free functions keep no
 * state.
 */
#include "support/temp_folder.h"

#include <windows.h>

#include <array>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "agent/executable_directory.h"
#include "agent/wide_text.h"

namespace wine_test {

TempFolder::TempFolder() {
  std::array<wchar_t, MAX_PATH + 1> temp{};
  const DWORD length = ::GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
  // On success the length excludes the null; when the buffer is too small it is the size needed,
  // so it must not be used as a text length.
  if (length == 0 || length > MAX_PATH) {
    throw std::runtime_error("GetTempPathW failed");
  }
  static std::mt19937 generator{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = std::filesystem::path(std::wstring(temp.data(), length)) /
                           (L"tarvoneth test " + std::to_wstring(generator()));
    // Creation fails when the name exists, so another run's folder is never adopted; the next
    // attempt draws a new number.
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("CreateDirectoryW failed");
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload reports filesystem errors without throwing, which a destructor must
  // not do.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ProgramFolder() {
  return agent::ExecutableDirectory();
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::wstring ReadUtf16Le(const std::filesystem::path& file) {
  const auto bytes = ReadBytes(file);
  std::wstring text;
  // The bytes FF FE 41 00 give U+FEFF and "A": a byte order mark stays in the text. An odd last
  // byte is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return text;
}

std::string Ascii(const std::wstring& text) {
  return agent::Narrow(text);
}

}  // namespace wine_test
