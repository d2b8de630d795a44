// A stand-in for the tunnel service program, driven by a file beside it. It records its
// arguments in "stub_args" and behaves as "stub_mode" says:
//   run       reports running, and on a stop request reports stop pending and exits
//   never     stays start pending until asked to stop
//   exit      ends at once, before it ever runs
//   stubborn  reports running and ignores stop requests
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "agent/posix/service_status.h"
#include "agent/service_manager.h"

namespace {

using agent::posix::ReportServiceState;
namespace state = agent::service_state;

void WaitForStop() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  int received = 0;
  sigwait(&set, &received);
}

}  // namespace

int main(int argc, char** argv) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigprocmask(SIG_BLOCK, &set, nullptr);

  const std::filesystem::path folder = std::filesystem::path(argv[0]).parent_path();
  {
    std::ofstream args(folder / "stub_args", std::ios::app);
    for (int i = 1; i < argc; ++i) {
      args << argv[i] << (i + 1 < argc ? " " : "\n");
    }
  }
  std::string mode = "run";
  std::ifstream(folder / "stub_mode") >> mode;

  if (mode == "exit") {
    return 1;
  }
  if (mode == "never") {
    ReportServiceState(state::kStartPending);
    WaitForStop();
    return 0;
  }
  ReportServiceState(state::kRunning);
  if (mode == "stubborn") {
    while (true) {
      WaitForStop();
    }
  }
  WaitForStop();
  ReportServiceState(state::kStopPending);
  return 0;
}
