/*
 * Builds a WireGuard server and a client in two network namespaces by running the system's own
 * network programs, and takes them apart again. Commands go through Spawn, either for their exit
 * status or for their output. The constructor clears what dead runs left, then works through an
 * ordered chain of steps whose first failure lands in error_. Names end in the process id, which
 * keeps parallel runs apart and shows a later run which leftovers have no owner.
 */
#include "support/test_network.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "agent/posix/child_process.h"

namespace e2e {
namespace {

agent::posix::ChildExit Spawn(const std::vector<std::string>& argv, int output) {
  agent::posix::ChildOptions options;
  options.output = output;
  options.searchPath = true;
  return agent::posix::RunChild(argv, options);
}

}  // namespace

int Run(const std::vector<std::string>& argv) {
  return Spawn(argv, -1).statusOrMinusOne();
}

// Output goes to a memory file that is read once the child has ended, so a talkative child can't
// block on a full pipe. An empty result can mean a failure or a program that printed nothing.
std::string Capture(const std::vector<std::string>& argv) {
  const agent::posix::UniqueFd output = agent::posix::MemoryFile("tarvoneth-e2e-output");
  if (!output || !Spawn(argv, output.get()).succeeded()) {
    return {};
  }
  return agent::posix::ReadFromStart(output.get(), 1 << 20);
}

// Removes a namespace and whatever runs inside it.
static void RemoveNamespace(const std::string& name) {
  std::istringstream pids(Capture({"ip", "netns", "pids", name}));
  // Extraction fails at once on empty text, so the initial 0, which would signal this process's
  // own group, never reaches kill.
  for (pid_t pid = 0; pids >> pid;) {
    ::kill(pid, SIGKILL);
  }
  Run({"ip", "netns", "del", name});
  std::error_code ignored;
  std::filesystem::remove_all("/etc/netns/" + name, ignored);
}

// Namespaces of an earlier run that died before it could clean up (its process is gone).
static void RemoveLeftovers() {
  std::istringstream list(Capture({"ip", "netns", "list"}));
  for (std::string line; std::getline(list, line);) {
    // A line can carry an id after the name, as in "trv-s1234 (id: 0)"; without a space, find
    // gives npos and the whole line is the name.
    const std::string name = line.substr(0, line.find(' '));
    if (name.rfind("trv-s", 0) != 0 && name.rfind("trv-c", 0) != 0) {
      continue;
    }
    const std::string owner = name.substr(5);
    // For "trv-s1234" the owner is "1234", and an existing /proc/1234 means that run may still be
    // alive and keeps its namespaces. An empty owner passes the digit test, but "/proc/" exists,
    // so nothing is removed for it.
    if (owner.find_first_not_of("0123456789") == std::string::npos &&
        !std::filesystem::exists("/proc/" + owner)) {
      RemoveNamespace(name);
      std::error_code ignored;
      std::filesystem::remove("/run/wireguard/trvsrv" + owner + ".sock", ignored);
    }
  }
}

TestNetwork::TestNetwork() {
  RemoveLeftovers();
  const std::string id = std::to_string(getpid());
  server_ = "trv-s" + id;
  client_ = "trv-c" + id;
  serverInterface_ = "trvsrv" + id;
  const std::string vethServer = "trvvs" + id;
  const std::string vethClient = "trvvc" + id;

  std::string privateKey = Capture({"wg", "genkey"});
  if (privateKey.empty()) {
    error_ = "wg genkey failed";
    return;
  }
  const std::string keyFile = "/tmp/" + server_ + ".key";
  {
    const int fd = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (fd < 0 || ::write(fd, privateKey.data(), privateKey.size()) < 0) {
      error_ = "cannot write the server key";
    }
    if (fd >= 0) {
      ::close(fd);
    }
  }
  // The path arrives as $0 instead of being pasted into the script, so the shell does not parse
  // it.
  serverPublicKey_ = Capture({"sh", "-c", "wg pubkey < \"$0\"", keyFile});
  if (!serverPublicKey_.empty() && serverPublicKey_.back() == '\n') {
    serverPublicKey_.pop_back();
  }
  const std::string nsS = server_;
  const std::string nsC = client_;
  // && stops at the first failing step, which keeps its error_ message. The order matters: links
  // need both namespaces, addresses need the links, and wireguard-go has to create its interface
  // before wg can configure it.
  const bool ok = error_.empty() && !serverPublicKey_.empty() &&
                  Step({"ip", "netns", "add", nsS}) && Step({"ip", "netns", "add", nsC}) &&
                  Step({"ip", "link", "add", vethServer, "netns", nsS, "type", "veth", "peer",
                        "name", vethClient, "netns", nsC}) &&
                  Step({"ip", "-n", nsS, "link", "set", "lo", "up"}) &&
                  Step({"ip", "-n", nsC, "link", "set", "lo", "up"}) &&
                  Step({"ip", "-n", nsS, "addr", "add", std::string(kServerEndpointIp) + "/24",
                        "dev", vethServer}) &&
                  Step({"ip", "-n", nsC, "addr", "add", "192.0.2.2/24", "dev", vethClient}) &&
                  Step({"ip", "-n", nsS, "link", "set", vethServer, "up"}) &&
                  Step({"ip", "-n", nsC, "link", "set", vethClient, "up"}) &&
                  Step({"ip", "netns", "exec", nsS, "wireguard-go", serverInterface_}) &&
                  Step({"ip", "netns", "exec", nsS, "wg", "set", serverInterface_, "private-key",
                        keyFile, "listen-port", "51820"}) &&
                  Step({"ip", "-n", nsS, "addr", "add", std::string(kServerTunnelIp) + "/24", "dev",
                        serverInterface_}) &&
                  Step({"ip", "-n", nsS, "link", "set", serverInterface_, "up"});
  std::filesystem::remove(keyFile);
  // error_ is still empty here when no public key could be derived, since no step then ran to name
  // itself.
  if (!ok && error_.empty()) {
    error_ = "network set-up failed";
  }
}

bool TestNetwork::Step(const std::vector<std::string>& argv) {
  if (Run(argv) == 0) {
    return true;
  }
  std::string command;
  for (const auto& arg : argv) {
    command += arg + " ";
  }
  error_ = "failed: " + command;
  return false;
}

bool TestNetwork::AddPeer(const std::string& publicKey, const std::string& allowedIp) {
  return Run({"ip", "netns", "exec", server_, "wg", "set", serverInterface_, "peer", publicKey,
              "allowed-ips", allowedIp}) == 0;
}

// The move lasts for the thread's life, as nothing here moves it back; InNamespace therefore runs
// each body on a thread of its own.
bool TestNetwork::EnterNamespace(const std::string& name) {
  const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
  ::close(fd);
  return entered;
}

std::string TestNetwork::ClientState() const {
  // Interface names only: a link's carrier state settles on its own time.
  std::string state;
  std::istringstream links(Capture({"ip", "-n", client_, "-brief", "link", "show"}));
  for (std::string line; std::getline(links, line);) {
    state += line.substr(0, line.find(' ')) + "\n";
  }
  for (const auto& argv : std::vector<std::vector<std::string>>{
           {"ip", "-n", client_, "-4", "route", "show", "table", "all"},
           {"ip", "-n", client_, "-4", "rule", "show"},
           {"ip", "-n", client_, "-6", "rule", "show"},
           {"ip", "netns", "exec", client_, "nft", "list", "ruleset"}}) {
    state += Capture(argv);
  }
  return state;
}

TestNetwork::~TestNetwork() {
  // Whatever still runs inside the namespaces (wireguard-go, a service program) goes first,
  // or the namespaces would outlive their names.
  RemoveNamespace(server_);
  // The veth pair has no delete step of its own: it goes with its namespaces.
  RemoveNamespace(client_);
  std::error_code ignored;
  std::filesystem::remove("/run/wireguard/" + serverInterface_ + ".sock", ignored);
}

std::string RootNamespaceState() {
  std::string state;
  for (const auto& argv :
       std::vector<std::vector<std::string>>{{"ip", "route", "show", "table", "all"},
                                             {"ip", "rule", "show"},
                                             {"ip", "-o", "addr", "show"}}) {
    state += Capture(argv);
  }
  std::ifstream resolv("/etc/resolv.conf");
  std::stringstream text;
  text << resolv.rdbuf();
  return state + text.str();
}

}  // namespace e2e
