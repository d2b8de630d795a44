/*
 * Runs real, short-lived programs through RunChild and checks the ChildExit that comes back: a
 * start error, an exit status or a signal, along with the time-out flag. A table goes through the
 * ways a run can end, a second test looks at what the child is given, and the last one sets a time
 * limit. The programs are taken from /bin, so the tests need a system that has sh, sleep and true
 * there.
 */
#include "agent/posix/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace agent::posix {
namespace {

TEST(ChildProcess, HowTheProgramEndedIsDecodedOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    bool searchPath;
    int startError;
    // Empty when the program did not start or was ended by a signal, which keeps "no status" apart
    // from status 0.
    std::optional<int> status;
    int signal;
  };
  const Case cases[] = {
      {"exits with 0", {"/bin/sh", "-c", "exit 0"}, false, 0, 0, 0},
      {"exits with 3", {"/bin/sh", "-c", "exit 3"}, false, 0, 3, 0},
      {"ended by a signal", {"/bin/sh", "-c", "kill -TERM $$"}, false, 0, std::nullopt, SIGTERM},
      {"no such program", {"/nonexistent/program"}, false, ENOENT, std::nullopt, 0},
      {"a bare name is not looked up unless asked",
       {"sh", "-c", "exit 0"},
       false,
       ENOENT,
       std::nullopt,
       0},
      {"a bare name looked up on the PATH", {"sh", "-c", "exit 0"}, true, 0, 0, 0},
      {"no argument vector", {}, true, EINVAL, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    ChildOptions options;
    options.searchPath = c.searchPath;
    const ChildExit exit = RunChild(c.argv, options);
    EXPECT_EQ(exit.startError, c.startError) << c.what;
    EXPECT_EQ(exit.status, c.status) << c.what;
    EXPECT_EQ(exit.signal, c.signal) << c.what;
    // An empty optional never equals 0, so the failed starts and the SIGTERM case expect false
    // here, just as status 3 does.
    EXPECT_EQ(exit.succeeded(), c.status == 0) << c.what;
    EXPECT_EQ(exit.statusOrMinusOne(), c.status.value_or(-1)) << c.what;
    EXPECT_FALSE(exit.timedOut) << c.what;
  }
}

TEST(ChildProcess, TheChildGetsItsStreamsItsEnvironmentAndADefaultSignalState) {
  const UniqueFd input = MemoryFile("child-input");
  const UniqueFd output = MemoryFile("child-output");
  ASSERT_TRUE(input && output);
  ASSERT_TRUE(WriteFromStart(input.get(), "from the input"));
  // The caller blocks SIGTERM (as the service blocks its stop signals); the child must not.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigset_t before;
  // The old mask is kept in `before` and put back after the run; otherwise SIGTERM would stay
  // blocked for the tests that follow in this process.
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, &term, &before), 0);
  ChildOptions options;
  options.input = input.get();
  options.output = output.get();
  // Both streams use one descriptor and so share one file offset: the text sent to stderr lands
  // after cat's text instead of over it.
  options.error = output.get();
  options.environment = std::vector<std::string>{"GIVEN=yes"};
  const ChildExit exit = RunChild(
      {"/bin/sh", "-c",
       "printf '%s/%s|' \"$GIVEN\" \"${HOME:-none}\"; cat; echo ' and errors' >&2; kill -TERM $$; "
       "exit 0"},
      options);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  // With SIGTERM blocked, the shell's kill would stay pending and the script would go on to "exit
  // 0", giving signal 0.
  EXPECT_EQ(exit.signal, SIGTERM) << "the child's SIGTERM was left blocked";
  // HOME prints as "none" because the given list replaces the caller's environment rather than
  // adding to it.
  EXPECT_EQ(ReadFromStart(output.get(), 1024), "yes/none|from the input and errors\n");
  // The second argument caps the bytes read, and reading starts at the beginning again although
  // the file was just read.
  EXPECT_EQ(ReadFromStart(output.get(), 4), "yes/");
}

TEST(ChildProcess, AChildThatOutrunsItsLimitIsKilledAndReaped) {
  ChildOptions options;
  options.timeLimit = std::chrono::milliseconds(100);
  const ChildExit exit = RunChild({"/bin/sleep", "30"}, options);
  EXPECT_TRUE(exit.timedOut);
  EXPECT_EQ(exit.signal, SIGKILL);
  EXPECT_FALSE(exit.succeeded());
  // One that ends in time is not cut short.
  EXPECT_TRUE(RunChild({"/bin/true"}, options).succeeded());
}

}  // namespace
}  // namespace agent::posix
