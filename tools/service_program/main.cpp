// TRVPNCmd: the tunnel service program. The supervisor starts it with "/service"; it reads
// "conn.conf" where the supervisor's environment names it (beside itself when it does not),
// brings the WireGuard tunnel up with wg-quick on wireguard-go,
// reports running once the interface is up, and takes everything down again when asked to
// stop. Its diagnostics go to standard error and the system log; the private key never does.
#include <fcntl.h>
#include <net/if.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "agent/posix/atomic_file.h"
#include "agent/posix/child_process.h"
#include "agent/posix/command_line.h"
#include "agent/posix/service_status.h"
#include "agent/posix/tunnel_interface.h"
#include "agent/posix/unique_fd.h"
#include "agent/secret_text.h"
#include "agent/service_manager.h"
#include "agent/tunnel_paths.h"
#include "agent/wide_text.h"
#include "conn_conf_file.h"
#include "conn_conf_parser.h"

namespace {

namespace fs = std::filesystem;
namespace state = agent::service_state;
using service_program::ParseConnConf;
using service_program::ReadConnConf;
using service_program::TunnelDefinition;

// Runs a tool by its argument vector (never through a shell) in wg-quick's environment; whether
// it exited with 0.
bool RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  agent::posix::ChildOptions options;
  options.environment = environment;
  options.searchPath = true;
  return agent::posix::RunChild(argv, options).succeeded();
}

void Say(int priority, const std::string& message) {
  std::fprintf(stderr, "TRVPNCmd: %s\n", message.c_str());
  syslog(priority, "%s", message.c_str());
}

// The folder of this program, which holds the resolvconf stand-in. The supervisor runs it by
// its full path; the link /proc/self/exe would name the target of a symbolic link instead.
fs::path ProgramFolder(const char* argv0) {
  const fs::path invoked(argv0);
  if (invoked.is_absolute()) {
    return invoked.parent_path();
  }
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path();
}

// "conn.conf" as the client's service names it; beside this program otherwise.
fs::path ConnConfPath(const fs::path& programFolder) {
  const char* named = std::getenv(agent::posix::kConfigFileVariable);
  if (named != nullptr && *named == '/') {
    return named;
  }
  return programFolder / agent::kConfigFileName;
}

// Runtime files live in the supervisor's folder for this service (root only).
fs::path RuntimeFolder() {
  const char* status = std::getenv(agent::posix::kServiceStatusVariable);
  if (status != nullptr && *status == '/') {
    return fs::path(status).parent_path();
  }
  return "/run/tarvoneth/tunnel";
}

std::vector<std::string> WgQuickEnvironment(const fs::path& programFolder) {
  // The resolvconf stand-in beside this program comes first: wg-quick calls it for DNS.
  return {"PATH=" + programFolder.string() +
              ":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
          "WG_QUICK_USERSPACE_IMPLEMENTATION=wireguard-go", "WG_ENDPOINT_RESOLUTION_RETRIES=5",
          "LANG=C"};
}

// Asked through a socket, which sees this network namespace; /sys shows the namespace that
// mounted it.
bool InterfaceExists(const std::string& name) {
  return ::if_nametoindex(name.c_str()) != 0;
}

bool InterfaceUp(const std::string& name) {
  const agent::posix::UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq request{};
  std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name.c_str());
  return probe && ::ioctl(probe.get(), SIOCGIFFLAGS, &request) == 0 &&
         (request.ifr_flags & IFF_UP) != 0;
}

int WaitForStopRequest() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  int received = 0;
  sigwait(&set, &received);
  return received;
}

int Run(const fs::path& programFolder) {
  agent::posix::ReportServiceState(state::kStartPending);
  const fs::path connConf = ConnConfPath(programFolder);
  auto text = ReadConnConf(connConf);
  if (const auto* error = std::get_if<std::string>(&text)) {
    Say(LOG_ERR, "refusing to start: " + *error);
    return 1;
  }
  auto parsed = ParseConnConf(std::get<std::wstring>(text));
  agent::WipeText(std::get<std::wstring>(text));
  if (const auto* error = std::get_if<service_program::ParseError>(&parsed)) {
    Say(LOG_ERR, "refusing to start: " + error->message);
    return 1;
  }
  TunnelDefinition& definition = std::get<TunnelDefinition>(parsed);

  const fs::path runtime = RuntimeFolder();
  std::error_code ignored;
  fs::create_directories(runtime, ignored);
  const std::string interface = agent::posix::TunnelInterfaceName();
  const fs::path wgConf = runtime / (interface + ".conf");
  {
    std::string config = service_program::FormatWgQuickConfig(definition);
    agent::WipeText(definition.config.privateKey);
    const agent::posix::UniqueFd folder(
        ::open(runtime.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const bool written =
        folder && agent::posix::ReplaceFileAtomically(
                      folder.get(), wgConf.filename().string(),
                      {reinterpret_cast<const std::uint8_t*>(config.data()), config.size()}, 0600);
    agent::WipeText(config);
    if (!written) {
      Say(LOG_ERR, "cannot write " + wgConf.string());
      return 1;
    }
  }

  const auto environment = WgQuickEnvironment(programFolder);
  if (InterfaceExists(interface)) {
    // Left over from a run that did not end cleanly.
    Say(LOG_WARNING, "removing a stale " + interface);
    RunTool({"wg-quick", "down", wgConf.string()}, environment);
    RunTool({"ip", "link", "delete", "dev", interface}, environment);
  }
  Say(LOG_INFO, "bringing " + interface + " up");
  if (!RunTool({"wg-quick", "up", wgConf.string()}, environment) || !InterfaceUp(interface)) {
    Say(LOG_ERR, "wg-quick could not bring " + interface + " up");
    RunTool({"ip", "link", "delete", "dev", interface}, environment);
    fs::remove(wgConf, ignored);
    return 1;
  }
  agent::posix::ReportServiceState(state::kRunning);
  Say(LOG_INFO, interface + " is up");

  const int signal = WaitForStopRequest();
  agent::posix::ReportServiceState(state::kStopPending);
  Say(LOG_INFO, "stopping on signal " + std::to_string(signal) + ": taking " + interface + " down");
  const bool down = RunTool({"wg-quick", "down", wgConf.string()}, environment);
  if (!down && InterfaceExists(interface)) {
    RunTool({"ip", "link", "delete", "dev", interface}, environment);
  }
  fs::remove(wgConf, ignored);
  return down ? 0 : 1;
}

constexpr const char* kUsage =
    "usage: TRVPNCmd /service\n"
    "The Tarvoneth VPN tunnel program: the VPN service (tarvonethd) starts it with /service to\n"
    "run the WireGuard tunnel of its conn.conf with wg-quick, and stops it to take the tunnel\n"
    "down. It is not meant to be started by hand.\n";

}  // namespace

int main(int argc, char** argv) {
  const agent::posix::CommandLineSyntax syntax{
      "TRVPNCmd", TARVONETH_PRODUCT_VERSION, kUsage, {"/service"}, true};
  const auto verdict =
      agent::posix::JudgeCommandLine(syntax, std::vector<std::string>(argv + 1, argv + argc));
  if (!verdict.run) {
    agent::posix::PrintVerdict(verdict, stdout, stderr);
    return verdict.status;
  }
  // Stop requests are taken with sigwait; children get the default mask back.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  ::umask(077);
  openlog("TRVPNCmd", LOG_PID, LOG_DAEMON);
  const int status = Run(ProgramFolder(argv[0]));
  closelog();
  return status;
}
