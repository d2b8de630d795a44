/*
 * Takes the tunnel's service through install, start, stop and removal, opening a new service
 * manager session for each step. tunnelConnect and tunnelDisconnect make their requests at once,
 * then leave the rest to a continuation that the waiter calls when the state settles. That
 * continuation holds a shared_ptr to the object, which is what lets the state queries passed
 * beside it capture a plain `this`. Manager calls return an error number, zero for success, while
 * the steps here return 1 for success and 0 for failure.
 */
#include "agent/tunnel_service.h"

#include <string>

#include "agent/tunnel_paths.h"
#include "agent/wide_text.h"

namespace agent {
namespace {

std::filesystem::path LogFolder(const TunnelSettings& settings) {
  if (!settings.logDirectory.empty()) {
    return settings.logDirectory;
  }
  std::error_code error;
  // The error_code overload does not throw; if the current directory cannot be read, the result is
  // an empty path.
  return std::filesystem::current_path(error);
}

}  // namespace

// The manager, waiter and diagnostics are kept as references and must outlive this object,
// including the time a pending wait keeps it alive. The settings are copied.
TunnelService::TunnelService(ServiceManager& manager, ServiceStateWaiter& waiter,
                             const TunnelSettings& settings, Diagnostics& out)
    : manager_(manager),
      waiter_(waiter),
      settings_(settings),
      out_(out),
      log_(LogFolder(settings), std::chrono::system_clock::now(), settings.logMirror),
      configFile_(
          settings.configDirectory.empty() ? settings.programDirectory : settings.configDirectory,
          out) {}

// A null `debugger` limits the report to the log. The number follows the text directly, so each
// text has to bring its own separator.
void TunnelService::Report(const wchar_t* debugger, const wchar_t* logText, std::uint32_t error) {
  if (debugger != nullptr) {
    out_.Debug(FormatMessageText(L"{}{}", debugger, error));
  }
  log_.Print(L"{}{}\n", logText, error);
}

std::int32_t TunnelService::InstallServiceProc(const std::wstring& serviceName,
                                               const std::wstring& displayName,
                                               const std::wstring& commandLine) {
  log_.Print(L"InstallServiceProc serviceName = {}\n", serviceName);
  log_.Print(L"InstallServiceProc displayName = {}\n", displayName);
  log_.Print(L"InstallServiceProc exePath = {}\n", commandLine);

  std::unique_ptr<ServiceManagerSession> session;
  if (const auto error = manager_.Connect(session)) {
    Report(nullptr, L"OpenSCManager error = ", error);
    out_.Line("OpenSCManager error = " + std::to_string(error));
    return 0;
  }
  std::unique_ptr<Service> service;
  const auto error = session->Create({serviceName, displayName, commandLine}, service);
  // An existing service counts as success, so a connect can go on with one that is already there.
  // The return comes before the SID step, which only a newly created service goes through.
  if (error == service_error::kExists) {
    log_.Print(L"CreateService, already exist!\n");
    out_.Line("CreateService, already exist!");
    return 1;
  }
  if (error != service_error::kSuccess) {
    Report(nullptr, L"CreateService error = ", error);
    out_.Line("CreateService error = " + std::to_string(error));
    return 0;
  }
  // The service already exists at this point; on a 0 from here, tunnelConnect calls
  // UninstallService to take it away again.
  if (const auto sidError = service->SetUnrestrictedSidType()) {
    Report(nullptr, L"StartService error = ", sidError);
    out_.Line("StartService error = " + std::to_string(sidError));
    return 0;
  }
  return 1;
}

std::uint32_t TunnelService::ServiceStatus() {
  std::unique_ptr<ServiceManagerSession> session;
  if (const auto error = manager_.Connect(session)) {
    Report(L"Stop OpenSCManager : ", L"ServiceStatus OpenSCManager error = ", error);
    return service_state::kStopped;
  }
  std::unique_ptr<Service> service;
  // Every open error is read as stopped, which makes ToggleTunnel choose to connect.
  if (session->Open(serviceName_, service) != service_error::kSuccess) {
    log_.Print(L"ServiceStatus last = {}\n", service_state::kStopped);
    return service_state::kStopped;
  }
  std::uint32_t state = service_state::kStopped;
  if (const auto error = service->QueryState(state)) {
    // A service whose state cannot be read is taken as stopped, so that a connect retries it.
    Report(nullptr, L"ServiceStatus QueryServiceStatus error = ", error);
    return service_state::kStopped;
  }
  log_.Print(L"ServiceStatus = {}\n", state);
  return state;
}

std::int32_t TunnelService::StopService(const std::wstring& serviceName) {
  std::unique_ptr<ServiceManagerSession> session;
  if (const auto error = manager_.Connect(session)) {
    Report(L"Stop OpenSCManager : ", L"Stop OpenSCManager error = ", error);
    return 0;
  }
  std::unique_ptr<Service> service;
  if (const auto error = session->Open(serviceName, service)) {
    Report(L"Stop OpenSCManager : ", L"Stop OpenSCManger error =", error);
    return 0;
  }
  std::uint32_t state = 0;
  if (const auto error = service->QueryState(state)) {
    Report(L"Stop QueryServiceStatus : ", L"Stop QueryServiceStatus error = ", error);
    return 0;
  }
  // A service that is already stopped needs no request, and Windows would refuse a stop control
  // sent to it, turning a harmless case into a failure.
  if (state == service_state::kStopped) {
    return 1;
  }
  if (const auto error = service->ControlStop()) {
    Report(L"Stop ControlService : ", L"Stop ControlService error = ", error);
    return 0;
  }
  // This 1 means the stop was accepted, not that the service has stopped; callers that need the
  // stop itself go on to WaitForState.
  return 1;
}

std::int32_t TunnelService::UninstallService(const std::wstring& serviceName) {
  std::unique_ptr<ServiceManagerSession> session;
  if (const auto error = manager_.Connect(session)) {
    Report(L"Stop OpenSCManager : ", L"Uninstall OpenSCManager error = ", error);
    return 0;
  }
  std::unique_ptr<Service> service;
  // A service that does not exist fails here, so its removal gives 0 just as a refused deletion
  // does.
  if (const auto error = session->Open(serviceName, service)) {
    Report(L"Stop OpenService : ", L"Uninstall OpenService error = ", error);
    return 0;
  }
  if (const auto error = service->Delete()) {
    Report(L"Stop DeleteService : ", L"Uninstall DeleteService error = ", error);
    return 0;
  }
  return 1;
}

void TunnelService::tunnelConnect(Completion done) {
  log_.Print(L"tunnelConnect");
  const std::filesystem::path program = settings_.programDirectory / kServiceProgramFileName;
  out_.Line("dir : " + program.string());
  // The quotes keep a path with spaces together: without them C:\My App\x.exe could be read as the
  // program C:\My with arguments.
  const std::wstring commandLine = FormatMessageText(L"\"{}\" /service", PathText(program));

  if (InstallServiceProc(serviceName_, displayName_, commandLine) == 0) {
    UninstallService(serviceName_);
    done(0);
    return;
  }
  out_.Line("start service");
  {
    // The session and service live only in this block, so they are released before the wait
    // begins; the wait's queries open their own.
    std::unique_ptr<ServiceManagerSession> session;
    if (const auto error = manager_.Connect(session)) {
      Report(L"Start OpenSCManager : ", L"Start OpenSCManager error = ", error);
      UninstallService(serviceName_);
      done(0);
      return;
    }
    std::unique_ptr<Service> service;
    if (const auto error =
            session->Open(serviceName_, service, ServiceManagerSession::Access::kStart)) {
      Report(L"Start OpenService : ", L"Start OpenService error = ", error);
      UninstallService(serviceName_);
      done(0);
      return;
    }
    const auto error = service->Start();
    // A service that already runs is as good as started: the wait below then finds it running on
    // its first look.
    if (error != service_error::kSuccess && error != service_error::kAlreadyRunning) {
      Report(L"Start StartService : ", L"Start StartService error = ", error);
      UninstallService(serviceName_);
      done(0);
      return;
    }
  }
  // An accepted start is not a running tunnel: wait until the service program says it runs.
  WaitForState(service_state::kRunning,
               [self = shared_from_this(), done = std::move(done)](std::uint32_t state) mutable {
                 // Moving `done` out of the capture works for one call only, which is what the
                 // waiter promises for `settled`. The lambda is mutable to allow the move.
                 self->FinishConnect(state, std::move(done));
               });
}

// `state` is running, stopped if the service ended early, or whatever state it was in when the
// time ran out. The last two both count as a failed start.
void TunnelService::FinishConnect(std::uint32_t state, Completion done) {
  log_.Print(L"Start WaitService state = {}\n", state);
  if (state == service_state::kRunning) {
    done(1);
    return;
  }
  out_.Debug(FormatMessageText(L"Start WaitService : {}", state));
  // Take down whatever did start, so that no service is left behind.
  if (StopService(serviceName_) == 0) {
    UninstallService(serviceName_);
    done(0);
    return;
  }
  WaitForState(service_state::kStopped,
               [self = shared_from_this(), done = std::move(done)](std::uint32_t) {
                 // The state is ignored: removal is tried whether the stop finished or timed out,
                 // and the connect has failed either way. With the default limit of 15000 ms for
                 // each wait, this answer can come about 30 seconds after the start.
                 self->UninstallService(self->serviceName_);
                 done(0);
               });
}

void TunnelService::tunnelDisconnect(Completion done) {
  log_.Print(L"tunnelDisconnect");
  if (StopService(serviceName_) == 0) {
    FinishDisconnect(true, std::move(done));
    return;
  }
  // Deleting a service that still runs only marks it; wait for the stop so that the service
  // is really gone and a reconnect right after does not meet the old one.
  WaitForState(service_state::kStopped,
               [self = shared_from_this(), done = std::move(done)](std::uint32_t state) mutable {
                 self->log_.Print(L"Stop WaitService state = {}\n", state);
                 const bool stopped = state == service_state::kStopped;
                 // The time ran out before the service stopped. Removal is still attempted, but
                 // FinishDisconnect is told, so that it does not report success.
                 if (!stopped) {
                   self->out_.Debug(FormatMessageText(L"Stop WaitService : {}", state));
                 }
                 self->FinishDisconnect(stopped, std::move(done));
               });
}

void TunnelService::FinishDisconnect(bool stopped, Completion done) {
  const std::int32_t removed = UninstallService(serviceName_);
  // The file is deleted even when the removal failed, so the private key in it does not stay on
  // disk. It has to be written again before the next connect can use it.
  configFile_.DeleteConfigFile();
  // A tunnel that is still running is not down, whatever the removal said.
  done(stopped ? removed : 0);
}

// Reads the state as ServiceStatus does but without logging, because a waiter may call it many
// times. The order of the || chain matters: `session` is set before Open uses it, and `service`
// before QueryState does. Any failure reads as stopped, which also ends a WaitForState.
std::uint32_t TunnelService::QueryQuietly() {
  std::unique_ptr<ServiceManagerSession> session;
  std::unique_ptr<Service> service;
  std::uint32_t state = service_state::kStopped;
  if (manager_.Connect(session) != service_error::kSuccess ||
      session->Open(serviceName_, service) != service_error::kSuccess ||
      service->QueryState(state) != service_error::kSuccess) {
    return service_state::kStopped;
  }
  return state;
}

void TunnelService::WatchRunning(bool running, std::function<void(bool running)> changed) {
  // Only running or not running is compared, so a watch begun with `running` false sleeps through
  // a move from stopped to another state that is not yet running.
  const auto runs = [](std::uint32_t state) { return state == service_state::kRunning; };
  waiter_.WaitFor(
      serviceName_, [this] { return QueryQuietly(); },
      [runs, running](std::uint32_t state) { return runs(state) != running; }, kUntilReached,
      [self = shared_from_this(), runs, changed = std::move(changed)](std::uint32_t state) {
        changed(runs(state));
      });
}

// Stopped ends every wait, not just one for a stop: a service that quits while starting would
// otherwise hold the caller for the full time limit. `settled` must therefore check which state it
// was given. It must also own a reference to this object, since the query captures only `this`.
void TunnelService::WaitForState(std::uint32_t wanted, std::function<void(std::uint32_t)> settled) {
  waiter_.WaitFor(
      serviceName_, [this] { return QueryQuietly(); },
      [wanted](std::uint32_t state) { return state == wanted || state == service_state::kStopped; },
      settings_.stateChangeTimeout, std::move(settled));
}

}  // namespace agent
