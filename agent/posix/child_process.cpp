/*
 * Starts a program with posix_spawn, waits for it and turns its wait status into a ChildExit.
 * RunChild prepares the signal attributes, the descriptor actions and the argument arrays, which
 * must all outlive the spawn call, then hands the new pid to a Child that waits and reaps. The
 * memory-file helpers serve the streams: a caller fills a file with WriteFromStart, passes it in
 * ChildOptions and reads a child's output with ReadFromStart once the child has ended.
 */
#include "agent/posix/child_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "agent/posix/c_string_array.h"

extern char** environ;

namespace agent::posix {
namespace {

using Clock = std::chrono::steady_clock;

// posix_spawn's attributes for a default signal state, released when they go.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    // The two sets count only with their flags. Without them the child would inherit the caller's
    // blocked signals and an ignored SIGPIPE, since both survive an exec.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// posix_spawn's descriptor actions: the given descriptors become the standard ones.
class StandardStreams {
 public:
  explicit StandardStreams(const ChildOptions& options) {
    posix_spawn_file_actions_init(&actions_);
    const int streams[][2] = {{options.input, STDIN_FILENO},
                              {options.output, STDOUT_FILENO},
                              {options.error, STDERR_FILENO}};
    for (const auto& [from, to] : streams) {
      if (from >= 0) {
        // The copy does not carry close-on-exec, so a descriptor opened with that flag, as
        // MemoryFile's is, still reaches the child as a standard stream.
        posix_spawn_file_actions_adddup2(&actions_, from, to);
      }
    }
  }
  ~StandardStreams() { posix_spawn_file_actions_destroy(&actions_); }
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// A started child, reaped exactly once: by Wait, or when it goes (killed first, so that an
// early return never leaves a process behind).
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Reap();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  ChildExit Wait(const std::optional<std::chrono::milliseconds>& limit) {
    ChildExit exit;
    // The kill comes before the reap, while the pid still belongs to this child. A child that
    // exits by itself just before the kill is reported with timedOut and an exit status together.
    if (limit && !EndsWithin(*limit)) {
      ::kill(pid_, SIGKILL);
      exit.timedOut = true;
    }
    if (const auto status = Reap()) {
      if (WIFEXITED(*status)) {
        exit.status = WEXITSTATUS(*status);
      } else if (WIFSIGNALED(*status)) {
        exit.signal = WTERMSIG(*status);
      }
    }
    return exit;
  }

 private:
  // Whether the child ends within `limit`. Where its end cannot be watched (no pidfd), the wait
  // goes on without a limit, as a plain waitpid would.
  bool EndsWithin(std::chrono::milliseconds limit) const {
    const UniqueFd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    if (!ended) {
      return true;
    }
    const auto deadline = Clock::now() + limit;
    for (;;) {
      // Rounded up, so 0.4 ms left polls for 1 ms instead of timing out early. The deadline is
      // fixed, so interrupted polls do not extend the limit.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd watch{ended.get(), POLLIN, 0};
      const int ready = ::poll(&watch, 1, left > 0 ? static_cast<int>(left) : 0);
      if (ready >= 0 || errno != EINTR) {
        // Only a poll that timed out (0) gives false. A failure other than EINTR gives true, so
        // Wait goes on to a blocking waitpid without killing the child.
        return ready != 0;
      }
    }
  }

  std::optional<int> Reap() {
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    // Cleared even when waitpid failed: the number may soon belong to another process, and the
    // destructor must not signal that one.
    pid_ = -1;
    return reaped > 0 ? std::optional<int>(status) : std::nullopt;
  }

  pid_t pid_;
};

}  // namespace

ChildExit RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  ChildExit exit;
  if (argv.empty()) {
    exit.startError = EINVAL;
    return exit;
  }
  const SpawnAttributes attributes;
  const StandardStreams streams(options);
  std::vector<char*> args = CStringArray(argv);
  const std::vector<std::string> noEnvironment;
  const std::vector<std::string>& given =
      options.environment ? *options.environment : noEnvironment;
  std::vector<char*> environment = CStringArray(given);
  // An environment that is set but empty gives the child no variables at all; only an unset one
  // passes on the parent's.
  char** envp = options.environment ? environment.data() : environ;
  pid_t pid = -1;
  const int failed =
      options.searchPath
          ? ::posix_spawnp(&pid, args[0], streams.get(), attributes.get(), args.data(), envp)
          : ::posix_spawn(&pid, args[0], streams.get(), attributes.get(), args.data(), envp);
  // The spawn functions return the error number itself, so errno is not consulted.
  if (failed != 0) {
    exit.startError = failed;
    return exit;
  }
  Child child(pid);
  return child.Wait(options.timeLimit);
}

UniqueFd MemoryFile(const char* name) {
  return UniqueFd(::memfd_create(name, MFD_CLOEXEC));
}

// Writing begins at the descriptor's current offset, which is 0 for a fresh memory file. The
// rewind matters because a child shares this offset through its duplicate: without it, its first
// read would meet the end of the file.
bool WriteFromStart(int fd, const std::string& text) {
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

std::string ReadFromStart(int fd, std::size_t limit) {
  std::string text;
  char buffer[4096];
  while (text.size() < limit) {
    const std::size_t want = std::min(sizeof buffer, limit - text.size());
    // Reads by explicit offset, so it does not matter where the child's writes left the shared
    // one. With a limit of 5000, a long file is read as 4096 and then 904 bytes; an error ends the
    // loop and keeps what was read so far.
    const ssize_t read = ::pread(fd, buffer, want, static_cast<off_t>(text.size()));
    if (read < 0 && errno == EINTR) {
      continue;
    }
    if (read <= 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(read));
  }
  return text;
}

}  // namespace agent::posix
