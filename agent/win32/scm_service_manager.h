#pragma once

#include "agent/service_manager.h"

namespace agent::win32 {

// The service manager over the service control manager of the local machine. Every call
// returns GetLastError() of the failed API call, read only after the call reported failure.
class ScmServiceManager final : public ServiceManager {
 public:
  std::uint32_t Connect(std::unique_ptr<ServiceManagerSession>& session) override;
};

}  // namespace agent::win32
