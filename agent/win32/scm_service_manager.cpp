#include "agent/win32/scm_service_manager.h"

#include <windows.h>

#include "agent/win32/unique_handle.h"

namespace agent::win32 {
namespace {

using service_error::kSuccess;

constexpr DWORD kStartAccess = STANDARD_RIGHTS_REQUIRED | SERVICE_QUERY_CONFIG |
                               SERVICE_CHANGE_CONFIG | SERVICE_QUERY_STATUS |
                               SERVICE_ENUMERATE_DEPENDENTS | SERVICE_START | SERVICE_STOP;

// The services the tunnel needs up before it starts: a list closed by an empty entry.
constexpr const wchar_t kDependencies[] = L"Nsi\0TcpIp\0";

std::uint32_t LastError() {
  return static_cast<std::uint32_t>(::GetLastError());
}

class ScmService final : public Service {
 public:
  explicit ScmService(UniqueServiceHandle handle) : handle_(std::move(handle)) {}

  std::uint32_t SetUnrestrictedSidType() override {
    SERVICE_SID_INFO info{SERVICE_SID_TYPE_UNRESTRICTED};
    if (::ChangeServiceConfig2W(handle_.get(), SERVICE_CONFIG_SERVICE_SID_INFO, &info)) {
      return kSuccess;
    }
    // A service manager that does not know the setting (ERROR_INVALID_LEVEL: Wine's) gives its
    // services no SIDs of their own, so there is none to add to the service's token: the
    // service runs as it would with the setting. Every other failure is one.
    const std::uint32_t error = LastError();
    return error == ERROR_INVALID_LEVEL ? kSuccess : error;
  }

  std::uint32_t QueryState(std::uint32_t& state) override {
    SERVICE_STATUS status{};
    if (!::QueryServiceStatus(handle_.get(), &status)) {
      return LastError();
    }
    state = status.dwCurrentState;
    return kSuccess;
  }

  std::uint32_t Start() override {
    return ::StartServiceW(handle_.get(), 0, nullptr) ? kSuccess : LastError();
  }

  std::uint32_t ControlStop() override {
    SERVICE_STATUS status{};
    return ::ControlService(handle_.get(), SERVICE_CONTROL_STOP, &status) ? kSuccess : LastError();
  }

  std::uint32_t Delete() override {
    return ::DeleteService(handle_.get()) ? kSuccess : LastError();
  }

 private:
  UniqueServiceHandle handle_;
};

class ScmSession final : public ServiceManagerSession {
 public:
  explicit ScmSession(UniqueServiceHandle manager) : manager_(std::move(manager)) {}

  std::uint32_t Create(const ServiceDefinition& definition,
                       std::unique_ptr<Service>& service) override {
    // LocalSystem: no account name and no password.
    UniqueServiceHandle handle(::CreateServiceW(
        manager_.get(), definition.name.c_str(), definition.displayName.c_str(), SERVICE_ALL_ACCESS,
        SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
        definition.commandLine.c_str(), nullptr, nullptr, kDependencies, nullptr, nullptr));
    if (!handle) {
      return LastError();
    }
    service = std::make_unique<ScmService>(std::move(handle));
    return kSuccess;
  }

  std::uint32_t Open(const std::wstring& name, std::unique_ptr<Service>& service,
                     Access access) override {
    UniqueServiceHandle handle(
        ::OpenServiceW(manager_.get(), name.c_str(),
                       access == Access::kStart ? kStartAccess : SERVICE_ALL_ACCESS));
    if (!handle) {
      return LastError();
    }
    service = std::make_unique<ScmService>(std::move(handle));
    return kSuccess;
  }

 private:
  UniqueServiceHandle manager_;
};

}  // namespace

std::uint32_t ScmServiceManager::Connect(std::unique_ptr<ServiceManagerSession>& session) {
  UniqueServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    return LastError();
  }
  session = std::make_unique<ScmSession>(std::move(manager));
  return kSuccess;
}

}  // namespace agent::win32

namespace agent {

std::unique_ptr<ServiceManager> CreateSystemServiceManager() {
  return std::make_unique<win32::ScmServiceManager>();
}

}  // namespace agent
