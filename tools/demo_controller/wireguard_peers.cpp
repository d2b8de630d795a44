/*
 * Changes WireGuard peers by running command-line tools, one child process per step. AddPeer and
 * RemovePeer only build argument lists; Run logs the command, waits for it under a time limit and
 * reduces the outcome to true or false.
 */
#include "tools/demo_controller/wireguard_peers.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "agent/posix/child_process.h"

namespace demo {
namespace {

// Applies to each command on its own, so AddPeer with its two steps may wait for about ten
// seconds.
constexpr std::chrono::milliseconds kCommandTimeout{5000};

}  // namespace

WireGuardPeers::WireGuardPeers(std::string wgProgram, std::string ipProgram)
    : wgProgram_(std::move(wgProgram)), ipProgram_(std::move(ipProgram)) {}

bool WireGuardPeers::AddPeer(const std::string& interfaceName, const std::string& publicKey,
                             const std::string& address) const {
  if (!Run(wgProgram_, {"set", interfaceName, "peer", publicKey, "allowed-ips", address + "/32"})) {
    return false;
  }
  // Reached only once wg has accepted the peer. "replace" creates the route or overwrites the
  // existing one, so adding the same address again does not fail here.
  return ipProgram_.empty() ||
         Run(ipProgram_, {"route", "replace", address + "/32", "dev", interfaceName});
}

bool WireGuardPeers::RemovePeer(const std::string& interfaceName,
                                const std::string& publicKey) const {
  return Run(wgProgram_, {"set", interfaceName, "peer", publicKey, "remove"});
}

bool WireGuardPeers::Run(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Joined with spaces for the log only; what runs is argv, where each value stays a separate
  // argument.
  std::string line = program;
  for (const std::string& argument : arguments) {
    line += " " + argument;
  }
  std::printf("demo_controller: %s\n", line.c_str());
  // Flushed so that the line is out before the command starts, even when stdout is a pipe.
  std::fflush(stdout);

  // A server that does not answer its control socket (a stopped wireguard-go) would hold the
  // request, and with it the client's connect, for ever: the command gets a few seconds.
  agent::posix::ChildOptions options;
  options.searchPath = true;
  options.timeLimit = kCommandTimeout;
  const agent::posix::ChildExit exit = agent::posix::RunChild(argv, options);
  if (!exit.started()) {
    std::fprintf(stderr, "demo_controller: cannot run %s (error %d)\n", program.c_str(),
                 exit.startError);
  } else if (exit.timedOut) {
    std::fprintf(stderr, "demo_controller: %s did not finish within %lld ms: stopped\n",
                 program.c_str(), static_cast<long long>(kCommandTimeout.count()));
  }
  return exit.succeeded();
}

}  // namespace demo
