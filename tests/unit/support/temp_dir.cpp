/*
 * Makes uniquely named folders that are deleted with their owner, and runs shell commands while
 * collecting what they print; a failed creation or command throws, a failed cleanup is ignored.
 */
#include "support/temp_dir.h"

#include <stdio.h>
#include <stdlib.h>

#include <array>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

TempDir::TempDir(const std::filesystem::path& parent, std::string_view prefix) {
  // mkdtemp replaces the six X's inside this buffer, so path_ can be set only after the call.
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed in " + parent.string());
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string RunCommand(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    throw std::runtime_error("popen failed: " + command);
  }
  std::string output;
  std::array<char, 256> buffer{};
  while (::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
    output += buffer.data();
  }
  // A non-zero status throws, and the output gathered so far is dropped.
  if (::pclose(pipe) != 0) {
    throw std::runtime_error("command failed: " + command);
  }
  return output;
}

}  // namespace test_support
