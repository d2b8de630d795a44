#include "service/posix/run_service.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>

#include "agent/agent_channel.h"
#include "agent/agent_context.h"
#include "agent/debug_output.h"
#include "agent/device_identity.h"
#include "agent/posix/atomic_file.h"
#include "agent/posix/epoll_loop.h"
#include "agent/posix/file_key_store.h"
#include "agent/posix/service_status.h"
#include "agent/posix/service_supervisor.h"
#include "agent/posix/supervisor_state_waiter.h"
#include "agent/posix/tunnel_interface.h"
#include "agent/tunnel_paths.h"
#include "contract/agent_contract.h"
#include "service/agent_dispatcher.h"
#include "service/posix/journal_stream.h"
#include "service/posix/listening_socket.h"
#include "service/posix/loop_bus.h"
#include "service/posix/nft_traffic_block.h"
#include "service/posix/polkit_authority.h"
#include "service/posix/process_exit_watch.h"
#include "service/posix/socket_server.h"
#include "service/posix/tunnel_health_monitor.h"
#include "service/posix/tunnel_leftovers.h"
#include "service/service_log.h"

namespace service::posix {
namespace {

namespace fs = std::filesystem;

// Makes a folder (and its parents) and gives it its mode; false when it is not a folder of this
// user afterwards.
bool MakeFolder(ServiceLog& log, const fs::path& folder, mode_t mode) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    log.Error() << folder << " is not a folder of this service's user";
    return false;
  }
  ::chmod(folder.c_str(), mode);
  return true;
}

// Replaces `file` with `text` in one step, with the given mode.
void WriteFile(ServiceLog& log, const fs::path& file, const std::string& text, mode_t mode) {
  const agent::posix::UniqueFd folder(
      ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder || !agent::posix::ReplaceFileAtomically(
                     folder.get(), file.filename().string(),
                     {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, mode)) {
    log.Warning() << "cannot write " << file;
  }
}

// The window a block is kept for, as the kept-block note names it: "uid pid start-time".
std::string KeptBlockNote(const Peer& window) {
  return std::to_string(window.uid) + " " + std::to_string(window.pid) + " " +
         std::to_string(window.startTime) + "\n";
}

// The window named by a kept-block note; none for a note without one (an earlier version's,
// which was empty). The note is root's alone, in a folder of root's.
std::optional<Peer> KeptBlockWindow(const fs::path& note) {
  std::ifstream in(note);
  Peer window;
  if (!(in >> window.uid >> window.pid >> window.startTime) || window.pid == 0) {
    return std::nullopt;
  }
  return window;
}

// How long a block kept from the last run waits for its window's reconnect: the window's own
// bound for a service that is away is 90 s from the stop; the start comes within it.
constexpr std::chrono::seconds kKeptBlockLimit{90};

// SIGTERM (systemd's stop), SIGINT and SIGHUP arrive as a readable descriptor.
agent::posix::UniqueFd StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    sigaddset(&set, number);
  }
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  return agent::posix::UniqueFd(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
}

}  // namespace

int RunService(const ServiceFolders& folders, HealthSettings health, ConnectionLimits limits) {
  // Calls that anyone may make (the identity, the last server) are logged at debug level: a
  // user calling them in a loop must not flood the journal.
  const bool journal = std::getenv("JOURNAL_STREAM") != nullptr;
  const bool showDebug = std::getenv("TARVONETH_DEBUG") != nullptr;
  JournalStream console(std::cout, journal, showDebug);
  JournalStream errors(std::cerr, journal, showDebug);
  ServiceLog log(std::cerr);

  // Files the agent makes carry their own modes; nothing else needs to be readable by others.
  ::umask(077);
  ::signal(SIGPIPE, SIG_IGN);
  if (!MakeFolder(log, folders.runtime, 0755) || !MakeFolder(log, folders.services, 0700) ||
      !MakeFolder(log, folders.logs, 0700) ||
      !MakeFolder(log, folders.keyStore.parent_path(), 0700)) {
    return 1;
  }
  const agent::posix::UniqueFd signals = StopSignals();
  const std::unique_ptr<agent::DebugOutput> debugger = agent::CreateDebugOutput();
  agent::Diagnostics out(std::cout, *debugger);
  agent::posix::FileKeyStore store(folders.keyStore);
  agent::DeviceIdentity identity(store, folders.program, out);
  agent::posix::ServiceSupervisor supervisor(folders.services,
                                             {std::string(agent::posix::kConfigFileVariable) + "=" +
                                              (folders.runtime / agent::kConfigFileName).string()});
  agent::posix::EpollLoop loop;
  agent::posix::SupervisorStateWaiter waiter(loop, supervisor);
  agent::TunnelSettings tunnel;
  tunnel.programDirectory = folders.program;
  tunnel.logDirectory = folders.logs;
  tunnel.configDirectory = folders.runtime;
  tunnel.logMirror = debugger.get();
  agent::AgentContext context{out, identity, supervisor, waiter, tunnel};

  LoopBus bus(loop);
  PolkitAuthority authority(bus);
  // The tunnel's health watch, armed by the dispatcher once a tunnel is up and proven.
  // Made before the dispatcher and so gone after it: the dispatcher stops its watch last.
  TunnelHealthMonitor tunnelHealth(loop, bus, log, health);
  SocketServer* server = nullptr;
  NftTrafficBlock block(loop, log);
  TunnelLeftovers leftovers(agent::posix::TunnelInterfaceName(), agent::posix::kTunnelTable, log);
  AgentDispatcher::TunnelGuard guard{
      &block, &tunnelHealth, &agent::posix::TunnelInterfaceName,
      [&supervisor] {
        return supervisor.ServiceProcess(L"TRVPN").value_or(agent::posix::ProcessIdentity{});
      },
      [&leftovers] { leftovers.Remove(); }};
  AgentDispatcher dispatcher(
      [&context, &console, &errors](const engine::MethodCall& call,
                                    std::unique_ptr<engine::MethodResult> result) {
        const bool anyone = call.method == contract::agent_channel::method::kGetClientInfo ||
                            call.method == contract::agent_channel::method::kGetLastServerInfo;
        const JournalStream::Scope level({&console, &errors}, anyone ? JournalStream::Level::kDebug
                                                                     : JournalStream::Level::kInfo);
        agent::HandleAgentCall(context, call, std::move(result));
      },
      authority, log,
      [&server](ConnectionId connection, bool owns) {
        if (server != nullptr) {
          server->NotifyOwner(connection, owns);
        }
      },
      std::move(guard));
  // Across a stop and start under socket activation (a restart, an upgrade) the block of a
  // connected window stays up, so nothing leaks while the window reconnects: the stopping run
  // notes it here (in /run, which the unit keeps across restarts and a reboot empties), and
  // the next run keeps it until a window's own block replaces it or kKeptBlockLimit passes.
  // Started by hand nothing would be sure to come and lower it, so it goes with the stop.
  // The note names the window the block is kept for: once that window is gone (killed while
  // the service was away, or before its reconnect), nothing will take the block over, and it
  // goes at once rather than at the limit.
  const fs::path keptBlock = folders.runtime / "kept-block";
  const std::optional<Peer> keptFor = KeptBlockWindow(keptBlock);
  std::error_code ignored;
  const bool blockWasKept = fs::remove(keptBlock, ignored);
  dispatcher.ClearLeftovers(blockWasKept);
  agent::posix::LoopWatch keptBlockLimit;
  std::optional<ProcessExitWatch> keptWindowExit;
  if (blockWasKept) {
    keptBlockLimit = loop.After(kKeptBlockLimit, [&dispatcher] { dispatcher.ReleaseKeptBlock(); });
  }
  if (blockWasKept && keptFor) {
    keptWindowExit.emplace(
        loop, agent::posix::ProcessIdentity{static_cast<pid_t>(keptFor->pid), keptFor->startTime},
        [&dispatcher, keptFor] {
          dispatcher.ReleaseKeptBlock("the window it was kept for (uid " +
                                      std::to_string(keptFor->uid) + ", pid " +
                                      std::to_string(keptFor->pid) + ") has gone");
        });
  }

  std::string error;
  ListeningSocket listening = OpenListeningSocket(folders.socket(), error);
  if (!listening.fd) {
    log.Error() << error;
    return 1;
  }
  const bool ownSocket = !listening.activated;
  SocketServer sockets(loop, std::move(listening.fd), dispatcher, log, limits);
  server = &sockets;

  bool stopping = false;
  agent::posix::LoopWatch stopWatch = loop.Watch(signals.get(), EPOLLIN, [&](std::uint32_t) {
    signalfd_siginfo info{};
    while (::read(signals.get(), &info, sizeof info) == sizeof info) {
    }
    if (stopping) {
      return;
    }
    stopping = true;
    log.Info() << "stopping on signal " << info.ssi_signo;
    sd_notify(0, "STOPPING=1");
    sockets.StopAccepting();
    if (ownSocket) {
      ::unlink(folders.socket().c_str());
    }
    const std::optional<Peer> holder = dispatcher.peer(dispatcher.blockHolder());
    if (dispatcher.Shutdown([&loop] { loop.Quit(); }, !ownSocket)) {
      // Its being there is the note; the text names the window it is kept for.
      WriteFile(log, keptBlock, holder ? KeptBlockNote(*holder) : std::string(), 0600);
    }
  });

  // For the package's removal where no systemd runs: whom to ask to stop.
  const fs::path pidFile = folders.runtime / "tarvonethd.pid";
  WriteFile(log, pidFile, std::to_string(::getpid()) + "\n", 0644);
  log.Info() << "listening on " << folders.socket().string()
             << (ownSocket ? "" : " (socket activation)");
  sd_notify(0, "READY=1");
  loop.Run();
  server = nullptr;
  ::unlink(pidFile.c_str());
  log.Info() << "stopped";
  return 0;
}

}  // namespace service::posix
