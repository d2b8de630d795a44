#include "tools/demo_controller/wireguard_peers.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <utility>

extern char** environ;

namespace demo {
namespace {

constexpr int kCommandTimeoutMs = 5000;

}  // namespace

WireGuardPeers::WireGuardPeers(std::string wgProgram, std::string ipProgram)
    : wgProgram_(std::move(wgProgram)), ipProgram_(std::move(ipProgram)) {}

bool WireGuardPeers::AddPeer(const std::string& interfaceName, const std::string& publicKey,
                             const std::string& address) const {
  if (!Run(wgProgram_, {"set", interfaceName, "peer", publicKey, "allowed-ips", address + "/32"})) {
    return false;
  }
  return ipProgram_.empty() ||
         Run(ipProgram_, {"route", "replace", address + "/32", "dev", interfaceName});
}

bool WireGuardPeers::RemovePeer(const std::string& interfaceName,
                                const std::string& publicKey) const {
  return Run(wgProgram_, {"set", interfaceName, "peer", publicKey, "remove"});
}

bool WireGuardPeers::Run(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  std::string line = program;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
    line += " " + argument;
  }
  argv.push_back(nullptr);
  std::printf("demo_controller: %s\n", line.c_str());
  std::fflush(stdout);

  pid_t child = 0;
  const int spawned =
      ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) {
    std::fprintf(stderr, "demo_controller: cannot run %s (error %d)\n", program.c_str(), spawned);
    return false;
  }
  // A server that does not answer its control socket (a stopped wireguard-go) would hold the
  // request, and with it the client's connect, for ever: the command gets a few seconds.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (pidfd >= 0) {
    pollfd ended{pidfd, POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&ended, 1, kCommandTimeoutMs)) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
    if (ready == 0) {
      std::fprintf(stderr, "demo_controller: %s did not finish within %d ms: stopped\n",
                   program.c_str(), kCommandTimeoutMs);
      ::kill(child, SIGKILL);
    }
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace demo
