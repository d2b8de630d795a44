#include "service/posix/tool_run.h"

#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "agent/posix/c_string_array.h"
#include "agent/posix/unique_fd.h"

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
pid_t Spawn(const std::vector<std::string>& argv, int input, int output) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&files, output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&files, output, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The service blocks its stop signals and ignores SIGPIPE; the tool gets neither.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args = agent::posix::CStringArray(argv);
  char* environment[] = {nullptr};
  pid_t child = -1;
  const int failed = ::posix_spawn(&child, args[0], &files, &attributes, args.data(), environment);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  if (failed != 0) {
    errno = failed;
    return -1;
  }
  return child;
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& argv, const std::string& input) {
  // The input and the tool's answer go through memory files rather than pipes: nothing can fill
  // up or break while the tool runs, and nft reads "-" as /dev/stdin, which a memory file opens
  // as.
  const UniqueFd in = MemoryFile("tarvoneth-tool-input");
  const UniqueFd out = MemoryFile("tarvoneth-tool-output");
  if (argv.empty() || !in || !out || !WriteAll(in.get(), input)) {
    return {false, false, std::string("cannot hand the input over: ") + std::strerror(errno)};
  }
  const pid_t child = Spawn(argv, in.get(), out.get());
  if (child < 0) {
    return {false, false, "cannot run " + argv[0] + ": " + std::strerror(errno)};
  }
  // The tools finish in milliseconds; the loop waits for them as for a system call.
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return {true, WIFEXITED(status) && WEXITSTATUS(status) == 0, ReadLine(out.get())};
}

}  // namespace service::posix
