/*
 * Reads the configuration file in one go, checks its kind and size, and decodes it to wide text,
 * or returns the reason for refusing it.
 */
#include "conn_conf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "agent/posix/unique_fd.h"
#include "agent/secret_text.h"
#include "agent/wide_text.h"

namespace service_program {

std::variant<std::wstring, std::string> ReadConnConf(const std::filesystem::path& file) {
  const agent::posix::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return "cannot open " + file.string();
  }
  // One byte more than allowed, so that a file over the limit shows as n = 8193.
  std::vector<std::uint8_t> bytes(kMaxConnConfBytes + 1);
  const ssize_t n = ::read(fd.get(), bytes.data(), bytes.size());
  if (n < 0 || static_cast<std::size_t>(n) > kMaxConnConfBytes || n % 2 != 0) {
    return file.string() + " is not a configuration (size)";
  }
  bytes.resize(static_cast<std::size_t>(n));
  std::wstring text = agent::DecodeUtf16Le(bytes);
  // The raw bytes include the private key.
  agent::WipeBytes(bytes);
  // A 200-byte file must decode to exactly 100 characters.
  if (text.size() * 2 != static_cast<std::size_t>(n)) {
    agent::WipeText(text);
    return file.string() + " holds a zero character";
  }
  return text;
}

}  // namespace service_program
