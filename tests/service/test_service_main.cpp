// tarvonethd as the product runs it, over folders that a test chooses (from the environment,
// which only this test build reads), so tests never touch the machine's key store, services,
// logs or /run. It watches a tunnel's health with short times, so a test sees a dead peer soon.
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "service/posix/run_service.h"

namespace {

std::filesystem::path Folder(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

int main() {
  const service::ServiceFolders folders{
      Folder("TARVONETH_TEST_PROGRAM"),  Folder("TARVONETH_TEST_RUNTIME"),
      Folder("TARVONETH_TEST_SERVICES"), Folder("TARVONETH_TEST_KEY_STORE"),
      Folder("TARVONETH_TEST_LOGS"),
  };
  if (folders.program.empty() || folders.runtime.empty() || folders.services.empty() ||
      folders.keyStore.empty() || folders.logs.empty()) {
    std::cerr << "tarvonethd_test_service: set the TARVONETH_TEST_* folders" << std::endl;
    return 2;
  }
  // Short enough that a test sees a stalled peer noticed within seconds.
  service::HealthSettings health;
  health.handshakeMaxAge = std::chrono::milliseconds(2000);
  health.activeCheckTimeout = std::chrono::milliseconds(1000);
  return service::posix::RunService(folders, health);
}
