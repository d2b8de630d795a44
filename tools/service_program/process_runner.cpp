/*
 * Copies both string lists into C arrays, spawns the child with an empty signal mask and blocks
 * until it is reaped, folding the outcome into one int.
 */
#include "process_runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "agent/posix/c_string_array.h"

namespace service_program {

int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  std::vector<char*> args = agent::posix::CStringArray(argv);
  std::vector<char*> env = agent::posix::CStringArray(environment);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Otherwise the child would inherit the calling thread's blocked signals, even across exec.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, args[0], nullptr, &attributes, args.data(), env.data());
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    return -1;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  // An exit code of 3 returns 3; death by SIGKILL returns -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace service_program
