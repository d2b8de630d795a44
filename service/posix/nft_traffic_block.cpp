#include "service/posix/nft_traffic_block.h"

#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "agent/posix/unique_fd.h"
#include "service/posix/traffic_block_ruleset.h"

namespace service::posix {
namespace {

using agent::posix::UniqueFd;

UniqueFd MemoryFile(const char* name) {
  return UniqueFd(::memfd_create(name, MFD_CLOEXEC));
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return ::lseek(fd, 0, SEEK_SET) == 0;
}

// The file's text from its start, cut to a line for the journal.
std::string ReadLine(int fd) {
  std::string text(512, '\0');
  const ssize_t read = ::pread(fd, text.data(), text.size(), 0);
  text.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  for (char& c : text) {
    if (c == '\n') {
      c = ' ';
    }
  }
  return text;
}

// Starts `argv` with `input` as its standard input and `output` as both its outputs, a default
// signal state and an empty environment; its pid, or -1 with errno set.
pid_t Spawn(char* const argv[], int input, int output) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&files, output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&files, output, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The service blocks its stop signals and ignores SIGPIPE; nft gets neither.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* environment[] = {nullptr};
  pid_t child = -1;
  const int failed = ::posix_spawn(&child, argv[0], &files, &attributes, argv, environment);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  if (failed != 0) {
    errno = failed;
    return -1;
  }
  return child;
}

}  // namespace

NftTrafficBlock::NftTrafficBlock(std::filesystem::path nft) : nft_(std::move(nft)) {}

bool NftTrafficBlock::Raise(const BlockRules& rules, std::string& error) {
  const auto script = BlockRuleset(rules, error);
  return script && Load(*script, error);
}

bool NftTrafficBlock::Lower(std::string& error) {
  return Load(LowerRuleset(), error);
}

bool NftTrafficBlock::Load(const std::string& script, std::string& error) const {
  // The script and nft's answer go through memory files rather than pipes: nothing can fill up
  // or break while nft runs, and nft reads "-" as /dev/stdin, which a memory file opens as.
  const UniqueFd input = MemoryFile("tarvoneth-nft-script");
  const UniqueFd output = MemoryFile("tarvoneth-nft-output");
  if (!input || !output || !WriteAll(input.get(), script)) {
    error = std::string("cannot hand the rules to nft: ") + std::strerror(errno);
    return false;
  }
  std::string program = nft_.string();
  std::string file = "-f";
  std::string standardInput = "-";
  char* argv[] = {program.data(), file.data(), standardInput.data(), nullptr};
  const pid_t child = Spawn(argv, input.get(), output.get());
  if (child < 0) {
    error = "cannot run " + program + ": " + std::strerror(errno);
    return false;
  }
  // nft loads a table of a few rules in milliseconds; the loop waits for it as for a system call.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "nft refused the rules: " + ReadLine(output.get());
    return false;
  }
  return true;
}

}  // namespace service::posix
