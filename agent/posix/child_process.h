#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "agent/posix/unique_fd.h"

namespace agent::posix {

// How a program that RunChild ran ended, decoded once from its wait status.
struct ChildExit {
  // The error of a start that failed (an errno value); 0 once the program started.
  int startError = 0;
  // The exit status when the program exited; nothing when it did not start or a signal ended it.
  std::optional<int> status;
  // The signal that ended it; 0 when none did.
  int signal = 0;
  // It outran its time limit and was killed.
  bool timedOut = false;

  bool started() const { return startError == 0; }
  bool succeeded() const { return status == 0; }
  // The exit status, or -1 when it did not start or did not exit by itself.
  int statusOrMinusOne() const { return status.value_or(-1); }
};

struct ChildOptions {
  // The child's standard input, output and error; -1 leaves it the parent's.
  int input = -1;
  int output = -1;
  int error = -1;
  // The child's whole environment; without it the child gets the parent's.
  std::optional<std::vector<std::string>> environment;
  // Looks argv[0] up on the PATH when it has no slash; otherwise it is run as named.
  bool searchPath = false;
  // Killed (SIGKILL) once it has run this long; without it the wait has no end of its own.
  std::optional<std::chrono::milliseconds> timeLimit;
};

// Runs `argv` (never through a shell) with a default signal state (nothing blocked, SIGPIPE at
// its default, whatever the caller's own) and waits for it to end. A child whose wait is cut
// short is killed and reaped, never left behind.
ChildExit RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// A file in memory for a child's input or output: nothing fills up or breaks while it runs.
UniqueFd MemoryFile(const char* name);
// Writes all of `text` to `fd` and goes back to the file's start; false when it cannot.
bool WriteFromStart(int fd, const std::string& text);
// What the file holds from its start, at most `limit` bytes.
std::string ReadFromStart(int fd, std::size_t limit);

}  // namespace agent::posix
