#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace agent {

// Windows error codes, which every service manager back end reports (the Linux supervisor too),
// so one TunnelService and one set of tests serve both.
namespace service_error {
inline constexpr std::uint32_t kSuccess = 0;
inline constexpr std::uint32_t kFileNotFound = 2;
inline constexpr std::uint32_t kAccessDenied = 5;
inline constexpr std::uint32_t kInvalidParameter = 87;
inline constexpr std::uint32_t kRequestTimeout = 1053;
inline constexpr std::uint32_t kAlreadyRunning = 1056;
inline constexpr std::uint32_t kDoesNotExist = 1060;
inline constexpr std::uint32_t kNotActive = 1062;
inline constexpr std::uint32_t kMarkedForDelete = 1072;
inline constexpr std::uint32_t kExists = 1073;
}  // namespace service_error

// Service states, as the service control manager numbers them.
namespace service_state {
inline constexpr std::uint32_t kStopped = 1;
inline constexpr std::uint32_t kStartPending = 2;
inline constexpr std::uint32_t kStopPending = 3;
inline constexpr std::uint32_t kRunning = 4;
inline constexpr std::uint32_t kContinuePending = 5;
inline constexpr std::uint32_t kPausePending = 6;
inline constexpr std::uint32_t kPaused = 7;
}  // namespace service_state

// How a new service is registered: an own-process service started on demand, running as the
// system account. The command line is the quoted program path followed by its arguments.
struct ServiceDefinition {
  std::wstring name;
  std::wstring displayName;
  std::wstring commandLine;
};

// An open service. Every operation returns a Windows error code, 0 for success.
class Service {
 public:
  virtual ~Service() = default;

  virtual std::uint32_t SetUnrestrictedSidType() = 0;
  virtual std::uint32_t QueryState(std::uint32_t& state) = 0;
  // Starts the service program with no extra arguments (1056 when it runs already).
  virtual std::uint32_t Start() = 0;
  // Asks a running service to stop and returns without waiting (1062 when it is not running).
  virtual std::uint32_t ControlStop() = 0;
  // Marks the service for deletion; it goes once it has stopped (1072 when already marked).
  virtual std::uint32_t Delete() = 0;
};

// An open connection to the service manager.
class ServiceManagerSession {
 public:
  virtual ~ServiceManagerSession() = default;

  // 1073 when a service of that name exists, 1072 while one is marked for deletion.
  virtual std::uint32_t Create(const ServiceDefinition& definition,
                               std::unique_ptr<Service>& service) = 0;
  // What an opened service may be used for: everything, or only what a start needs.
  enum class Access { kAll, kStart };
  // 1060 when no service of that name exists.
  virtual std::uint32_t Open(const std::wstring& name, std::unique_ptr<Service>& service,
                             Access access = Access::kAll) = 0;
};

// The platform's service manager: the service control manager on Windows, our supervisor on
// Linux. Handles are the returned objects; dropping one closes it.
class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  virtual std::uint32_t Connect(std::unique_ptr<ServiceManagerSession>& session) = 0;
};

// The machine's own service manager.
std::unique_ptr<ServiceManager> CreateSystemServiceManager();

}  // namespace agent
