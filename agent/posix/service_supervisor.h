#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/posix/service_process.h"
#include "agent/service_manager.h"

namespace agent::posix {

// The Linux service manager: it keeps each service's definition and state under its own folder
// (/run/tarvoneth in the product, root only), so every process of the client sees the same
// services, and it runs a service's program detached, in a session of its own. The program
// reports its state through the status file that the supervisor names (service_status.h); a
// program that has died counts as stopped. Operations take a lock on the folder, so two
// supervisors never interleave, and return the Windows error numbers of the service control
// manager.
class ServiceSupervisor final : public ServiceManager {
 public:
  // `environment` ("NAME=value" entries) is added to every service program's environment.
  explicit ServiceSupervisor(std::filesystem::path stateDirectory,
                             std::vector<std::string> environment = {});

  std::uint32_t Connect(std::unique_ptr<ServiceManagerSession>& session) override;

  const std::filesystem::path& stateDirectory() const { return stateDirectory_; }
  // The folder that holds a service's definition, state and status file.
  std::filesystem::path ServiceFolder(const std::wstring& name) const;
  // The service's program as it was started, if the service has one on record.
  std::optional<ProcessIdentity> ServiceProcess(const std::wstring& name) const;

 private:
  std::filesystem::path stateDirectory_;
  std::vector<std::string> environment_;
};

// Splits a service command line: the program path in double quotes (or up to the first blank),
// then blank-separated arguments. Nothing when it is empty or a quote is unbalanced.
std::optional<std::vector<std::string>> SplitCommandLine(const std::string& commandLine);

}  // namespace agent::posix
