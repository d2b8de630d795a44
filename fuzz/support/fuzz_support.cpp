#include "support/fuzz_support.h"

#include <signal.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace fuzz_support {

void Require(bool holds, std::string_view what) {
  if (!holds) {
    std::fprintf(stderr, "fuzz property broken: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::abort();
  }
}

namespace {

std::filesystem::path TempRoot() {
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir == '/') {
    return tmpdir;
  }
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path();
}

constexpr std::string_view kFolderPrefix = "tarvoneth-fuzz-";

// A run that crashed (the point of fuzzing) left its folders behind. Each folder's name carries
// its process id: those of processes that are gone are removed, those of running ones kept.
void RemoveLeftovers(const std::filesystem::path& root) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kFolderPrefix)) {
      continue;
    }
    const std::string rest = name.substr(kFolderPrefix.size());
    const pid_t pid = static_cast<pid_t>(std::atol(rest.c_str()));
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) {
      std::filesystem::remove_all(entry.path(), error);
    }
  }
}

// The root, cleaned of crashed runs' folders the first time it is asked for.
std::filesystem::path CleanedRoot() {
  static const std::filesystem::path root = [] {
    std::filesystem::path found = TempRoot();
    RemoveLeftovers(found);
    return found;
  }();
  return root;
}

}  // namespace

// The process id zero-padded to the most digits one can have, so that the folder's path has
// the same length in every run: code that walks a path then runs the same branches as often.
std::string FolderPrefix() {
  std::array<char, 16> pid{};
  std::snprintf(pid.data(), pid.size(), "%07ld-", static_cast<long>(::getpid()));
  return std::string(kFolderPrefix) + pid.data();
}

TempFolder::TempFolder() : TempDir(CleanedRoot(), FolderPrefix()) {}

std::string ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  Require(static_cast<bool>(out.flush()), "cannot write a file in the temporary folder");
}

}  // namespace fuzz_support

// The device's new identifier comes from libuuid's random generator, which the fuzz targets
// replace with a seeded one: a random identifier's text takes different branches from run to
// run (the same input would count as new coverage once and not the next time). Defined in the
// program, it takes the place of the shared library's for the agent code linked in. The
// identifiers stay distinct, version 4 and RFC 4122's variant, as the real ones are.
extern "C" void uuid_generate_random(uuid_t out) {
  static std::mt19937 generator(1);
  for (std::size_t i = 0; i < sizeof(uuid_t); ++i) {
    out[i] = static_cast<unsigned char>(generator());
  }
  out[6] = static_cast<unsigned char>((out[6] & 0x0f) | 0x40);
  out[8] = static_cast<unsigned char>((out[8] & 0x3f) | 0x80);
}
