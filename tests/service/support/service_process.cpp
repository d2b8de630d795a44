/*
 * Runs the test build of the service as a child over a temporary tree and lets a test observe it
 * through its output and the files it leaves. The constructor prepares the program folder, Start
 * spawns the service with variables pointing into the tree, and Stop signals and reaps it.
 * Successive runs append to one output file, so waiting for text takes an offset that skips
 * earlier runs.
 */
#include "service/support/service_process.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "service/support/private_system_bus.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

}  // namespace

ServiceProcess::ServiceProcess() : program_(dir_ / "program"), runtime_(dir_ / "run") {
  // Reachable by every user, as /run/tarvoneth is: tests connect as other users too.
  ::chmod(dir_.path().c_str(), 0755);
  fs::create_directories(program_);
  const fs::path build = TARVONETH_PROGRAM_DIR;
  // Only the programs are links into the build folder; stub_mode is written beside them in the
  // temporary folder, so each test has a mode of its own.
  fs::create_symlink(build / "stub_service", program_ / "TRVPNCmd");
  fs::create_symlink(build / "tunnel.so", program_ / "tunnel.so");
  SetStubMode("run");
}

ServiceProcess::~ServiceProcess() {
  // The service goes first, so it cannot start another stub after the record below has been read.
  Stop(SIGKILL);
  // The stub it started must not outlive the test.
  std::ifstream process(dir_ / "run" / "services" / "TRVPN" / "process");
  // Without a readable record the pid stays 0, and the check keeps kill from signalling the test's
  // own process group.
  pid_t stub = 0;
  if (process >> stub && stub > 0) {
    ::kill(stub, SIGKILL);
  }
}

void ServiceProcess::SetStubMode(const std::string& mode) {
  std::ofstream(program_ / "stub_mode") << mode << '\n';
}

bool ServiceProcess::Start(const std::vector<std::string>& launcher,
                           const std::vector<std::string>& environment, bool waitUntilListening) {
  std::vector<std::string> argv = launcher;
  argv.emplace_back(TARVONETH_TEST_SERVICE);
  const auto env = Environment({
      "TARVONETH_TEST_PROGRAM=" + program_.string(),
      "TARVONETH_TEST_RUNTIME=" + runtime_.string(),
      "TARVONETH_TEST_SERVICES=" + (runtime_ / "services").string(),
      "TARVONETH_TEST_KEY_STORE=" + (dir_ / "lib" / "keys").string(),
      "TARVONETH_TEST_LOGS=" + (dir_ / "log").string(),
  });
  std::vector<std::string> all = env;
  all.insert(all.end(), environment.begin(), environment.end());
  // Measured before the spawn: if an earlier run left 300 bytes, the search starts at 300 and its
  // listening line does not count.
  const std::size_t from = Output().size();
  // The list already holds the test's environment, hence true, which stops SpawnForTest from
  // adding it again.
  pid_ = SpawnForTest(argv, all, dir_ / "output.txt", true);
  return pid_ > 0 && (!waitUntilListening || WaitForOutput("tarvonethd: listening on", from));
}

int ServiceProcess::Stop(int signal) {
  if (pid_ <= 0) {
    return -1;
  }
  ::kill(pid_, signal);
  int status = 0;
  // This wait has no time limit, so a signal that does not end the process blocks the test here.
  const pid_t done = ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // Only a normal exit yields a status; a process ended by a signal, as after Kill, gives -1.
  return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ServiceProcess::Output() const {
  std::ifstream in(dir_ / "output.txt");
  return {std::istreambuf_iterator<char>(in), {}};
}

bool ServiceProcess::WaitForOutput(const std::string& text, std::size_t from,
                                   std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The file is read afresh each round, so text that arrives in pieces is found once it is whole.
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string output = Output();
    if (output.size() > from && output.find(text, from) != std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool ServiceProcess::TunnelServiceExists() const {
  return fs::exists(runtime_ / "services" / "TRVPN");
}

bool ServiceProcess::ConfigExists() const {
  return fs::exists(runtime_ / "conn.conf");
}

}  // namespace test_support
