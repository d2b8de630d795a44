#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "agent/agent_log.h"
#include "agent/diagnostics.h"
#include "agent/service_manager.h"
#include "agent/service_state_waiter.h"
#include "agent/tunnel_config.h"

namespace agent {

// Where the tunnel's files lie and how long its state changes may take.
struct TunnelSettings {
  // The executable's folder: the service program.
  std::filesystem::path programDirectory;
  // The folder of the day's log; empty means the current directory when the log is opened.
  std::filesystem::path logDirectory;
  // How long a start may take to reach running, and a stop to reach stopped.
  std::chrono::milliseconds stateChangeTimeout{15000};
  // The folder of "conn.conf"; empty means the program's folder.
  std::filesystem::path configDirectory{};
  // Where the day's log is also written, if anywhere (the Linux service's journal).
  DebugOutput* logMirror = nullptr;
};

// The tunnel service "TRVPN": install, start, query, stop and remove it, and the two sequences
// built from them. Making one opens the day's log; every step is reported there, on the
// debugger output and on standard output with the Windows error code of the failed call.
//
// The two sequences wait for the service without blocking (the waiter wakes them) and report
// their result to a completion; a TunnelService that runs one must be owned by a shared_ptr,
// which the pending sequence keeps alive until it completes.
class TunnelService : public std::enable_shared_from_this<TunnelService> {
 public:
  using Completion = std::function<void(std::int32_t result)>;

  TunnelService(ServiceManager& manager, ServiceStateWaiter& waiter, const TunnelSettings& settings,
                Diagnostics& out);

  TunnelService(const TunnelService&) = delete;
  TunnelService& operator=(const TunnelService&) = delete;

  // 1 the service exists now, 0 failure.
  std::int32_t InstallServiceProc(const std::wstring& serviceName, const std::wstring& displayName,
                                  const std::wstring& commandLine);
  // The service's state number; 1 (stopped) also when it does not exist.
  std::uint32_t ServiceStatus();
  // 1 stopped or asked to stop, 0 failure.
  std::int32_t StopService(const std::wstring& serviceName);
  // 1 deleted (or marked for deletion), 0 failure.
  std::int32_t UninstallService(const std::wstring& serviceName);

  // Installs and starts the service and waits until it runs: 1 running, 0 failure (and then no
  // service is left behind).
  void tunnelConnect(Completion done);
  // Stops the service, waits until it has stopped, removes it and deletes "conn.conf". Completes
  // with the removal's result.
  void tunnelDisconnect(Completion done);

  // Waits, without logging each look, until whether the service runs differs from `running`,
  // then calls `changed` with what it is now (the same as `running` when the waiter was drained:
  // the program is ending).
  void WatchRunning(bool running, std::function<void(bool running)> changed);

  AgentLog& log() { return log_; }
  ConfigFile& configFile() { return configFile_; }

 private:
  // Reports a failed step: the debugger text (without line break) and the log line.
  void Report(const wchar_t* debugger, const wchar_t* logFormat, std::uint32_t error);
  // Waits, without logging each look, until the state is `wanted`, stopped, or the time is up;
  // then calls `settled` with the last state seen.
  void WaitForState(std::uint32_t wanted, std::function<void(std::uint32_t)> settled);
  std::uint32_t QueryQuietly();
  // After the start was accepted: running, or what did start taken down again.
  void FinishConnect(std::uint32_t state, Completion done);
  void FinishDisconnect(bool stopped, Completion done);

  ServiceManager& manager_;
  ServiceStateWaiter& waiter_;
  TunnelSettings settings_;
  Diagnostics& out_;
  std::wstring serviceName_ = L"TRVPN";
  std::wstring displayName_ = L"TRVPN";
  AgentLog log_;
  ConfigFile configFile_;
};

}  // namespace agent
