#include "agent/posix/service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "agent/posix/c_string_array.h"
#include "agent/posix/unique_fd.h"

namespace agent::posix {
namespace {

struct ProcessStat {
  char state = '?';
  std::uint64_t startTime = 0;
};

std::optional<ProcessStat> ReadStat(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) {
    return std::nullopt;
  }
  // The command name in parentheses may hold blanks; the fields after it do not.
  const auto close = line.rfind(')');
  if (close == std::string::npos) {
    return std::nullopt;
  }
  std::istringstream fields(line.substr(close + 1));
  ProcessStat stat;
  fields >> stat.state;
  std::string skipped;
  // Fields 4 to 21, then field 22: starttime.
  for (int i = 4; i <= 21 && fields >> skipped; ++i) {
  }
  if (!(fields >> stat.startTime)) {
    return std::nullopt;
  }
  return stat;
}

bool ReadAll(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Only async-signal-safe calls from here on: the caller may have other threads.
[[noreturn]] void RunDetachedChild(char* const argv[], char* const envp[], int outputFd,
                                   int reportFd) {
  ::setsid();
  const pid_t grandchild = ::fork();
  if (grandchild < 0) {
    const int error = errno;
    const pid_t none = 0;
    (void)!::write(reportFd, &none, sizeof none);
    (void)!::write(reportFd, &error, sizeof error);
    ::_exit(1);
  }
  if (grandchild > 0) {
    // The intermediate child leaves, so the program is adopted by init and never becomes the
    // caller's zombie.
    ::_exit(0);
  }
  // The program itself reports its id, then an exec's failure: one writer, so the two always
  // come in this order (from two processes, a quick failure could come before the id).
  const pid_t self = ::getpid();
  (void)!::write(reportFd, &self, sizeof self);
  const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nullFd >= 0) {
    ::dup2(nullFd, STDIN_FILENO);
  }
  ::dup2(outputFd, STDOUT_FILENO);
  ::dup2(outputFd, STDERR_FILENO);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) {
    ::signal(sig, SIG_DFL);
  }
  if (::chdir("/") == 0) {
    ::execve(argv[0], argv, envp);
  }
  const int error = errno;
  (void)!::write(reportFd, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

std::optional<std::uint64_t> ProcessStartTime(pid_t pid) {
  const auto stat = ReadStat(pid);
  if (!stat) {
    return std::nullopt;
  }
  return stat->startTime;
}

UniqueFd OpenPidFd(const ProcessIdentity& process) {
  if (process.pid <= 0) {
    errno = EINVAL;
    return UniqueFd();
  }
  UniqueFd fd(static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0)));
  // The id may have been reused between the record and the open: the start time tells.
  if (fd && ProcessStartTime(process.pid) != process.startTime) {
    fd.Reset();
    errno = ESRCH;
  }
  return fd;
}

bool IsRunning(const ProcessIdentity& process) {
  if (process.pid <= 0) {
    return false;
  }
  const auto stat = ReadStat(process.pid);
  return stat && stat->state != 'Z' && stat->state != 'X' && stat->startTime == process.startTime;
}

std::optional<ProcessIdentity> SpawnDetached(const std::vector<std::string>& argv,
                                             const std::vector<std::string>& environment,
                                             const std::filesystem::path& outputFile, int& error) {
  error = 0;
  if (argv.empty()) {
    error = EINVAL;
    return std::nullopt;
  }
  // Everything the children need is made before the fork.
  std::vector<char*> args = agent::posix::CStringArray(argv);
  std::vector<char*> env = agent::posix::CStringArray(environment);

  const UniqueFd output(
      ::open(outputFile.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!output) {
    error = errno;
    return std::nullopt;
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = errno;
    return std::nullopt;
  }
  UniqueFd readEnd(pipeFds[0]);
  UniqueFd writeEnd(pipeFds[1]);

  const pid_t child = ::fork();
  if (child < 0) {
    error = errno;
    return std::nullopt;
  }
  if (child == 0) {
    RunDetachedChild(args.data(), env.data(), output.get(), writeEnd.get());
  }
  writeEnd.Reset();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  pid_t program = 0;
  if (!ReadAll(readEnd.get(), &program, sizeof program)) {
    error = ECHILD;
    return std::nullopt;
  }
  int execError = 0;
  if (ReadAll(readEnd.get(), &execError, sizeof execError)) {
    // The pipe closes on a successful exec; a number before that is the failure.
    error = execError;
    return std::nullopt;
  }
  if (program <= 0) {
    error = ECHILD;
    return std::nullopt;
  }
  const auto startTime = ProcessStartTime(program);
  if (!startTime) {
    // It ended already; remember it anyway, it will be seen as stopped.
    return ProcessIdentity{program, 0};
  }
  return ProcessIdentity{program, *startTime};
}

}  // namespace agent::posix
