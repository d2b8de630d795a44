/*
 * Launches child processes for tests and uses them to run a dbus-daemon on a socket in a temporary
 * folder. PrivateSystemBus::Start writes the configuration, spawns the daemon through SpawnForTest
 * and polls until the socket appears; the destructor ends it through EndSpawned. The address is
 * derived from the folder alone, so it is known before the daemon runs.
 */
#include "service/support/private_system_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "agent/posix/c_string_array.h"

extern char** environ;

namespace test_support {

namespace fs = std::filesystem;

pid_t SpawnForTest(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, const fs::path& output,
                   bool onlyThisEnvironment) {
  // Everything the child needs is made before the fork: it only calls what is safe there.
  // The test's own environment, less what `environment` sets anew.
  std::vector<std::string> whole;
  const auto setAnew = [&environment](const std::string& variable) {
    // The name keeps its '=': "PATH=/bin" gives "PATH=", which a given "PATH_X=1" does not match.
    const std::string name = variable.substr(0, variable.find('=') + 1);
    return std::any_of(environment.begin(), environment.end(),
                       [&name](const std::string& given) { return given.starts_with(name); });
  };
  for (char** variable = environ; !onlyThisEnvironment && *variable != nullptr; ++variable) {
    if (!setAnew(*variable)) {
      whole.emplace_back(*variable);
    }
  }
  whole.insert(whole.end(), environment.begin(), environment.end());
  auto args = agent::posix::CStringArray(argv);
  auto envp = agent::posix::CStringArray(whole);
  const std::string out = output.string();
  // Taken before the fork so the child can compare. The death signal covers only a parent that
  // dies after prctl; if it died earlier, getppid differs and the child quits.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  // A failed fork returns -1 here too, a value EndSpawned leaves alone.
  if (pid != 0) {
    return pid;
  }
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) {
    ::_exit(127);
  }
  // Appending lets successive runs share one file, and ServiceProcess relies on that by
  // remembering offsets into it.
  const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ::dup2(file, 1);
  ::dup2(file, 2);
  ::execve(args.data()[0], args.data(), envp.data());
  ::_exit(127);
}

void EndSpawned(pid_t& pid) {
  // The guard matters because kill with 0 would signal the caller's own process group, and with -1
  // nearly every process on the machine.
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
}

PrivateSystemBus::PrivateSystemBus(std::string policies) : policies_(std::move(policies)) {
  // Services that drop to their own user (polkitd) must reach the socket.
  ::chmod(dir_.path().c_str(), 0755);
}

PrivateSystemBus::~PrivateSystemBus() {
  EndSpawned(pid_);
}

std::string PrivateSystemBus::Address() const {
  return "unix:path=" + (dir_ / "system_bus_socket").string();
}

bool PrivateSystemBus::Start(std::string& error) {
  // The temporary stream is destroyed at the end of this statement, so the file is complete before
  // the daemon reads it.
  std::ofstream(dir_ / "bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>system</type>\n"
         "  <listen>"
      << Address()
      << "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow user=\"*\"/>\n"
         "    <allow send_destination=\"*\"/>\n"
         "    <allow receive_sender=\"*\"/>\n"
         "  </policy>\n"
      << policies_
      << "  <policy user=\"root\"><allow own=\"*\"/></policy>\n"
         "</busconfig>\n";
  // With --nofork the daemon stays the direct child, so the pid kept here is the one to kill and
  // reap.
  pid_ = SpawnForTest({"/usr/bin/dbus-daemon", "--config-file=" + (dir_ / "bus.conf").string(),
                       "--nofork", "--nopidfile"},
                      {}, dir_ / "bus.out");
  // Up to 200 waits of 25 ms, about 5 seconds, for the socket file.
  for (int i = 0; i < 200 && !fs::exists(dir_ / "system_bus_socket"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (!fs::exists(dir_ / "system_bus_socket")) {
    std::ifstream in(dir_ / "bus.out");
    error = "dbus-daemon did not start: " + std::string(std::istreambuf_iterator<char>(in), {});
    return false;
  }
  return true;
}

}  // namespace test_support
