// tarvonethd as the product runs it, over folders that a test chooses (from the environment,
// which only this test build reads), so tests never touch the machine's key store, services,
// logs or /run. Nor its network: the traffic block it raises with a tunnel stays in a network
// namespace that is not the machine's own. It watches a tunnel's health with short times, so a
// test sees a dead peer soon.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "service/posix/run_service.h"

namespace {

std::filesystem::path Folder(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

// Whether this process runs in a network namespace that `ip netns` made (one under
// /run/netns: the lab's client host). Anything else may be the machine's own, even where pid 1's
// namespace cannot be looked at (a container hides it), so it is never taken for a test's.
bool InNamedNetwork() {
  struct stat own {};
  if (::stat("/proc/self/ns/net", &own) != 0) {
    return false;
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
    struct stat named {};
    if (::stat(entry.path().c_str(), &named) == 0 && named.st_ino == own.st_ino &&
        named.st_dev == own.st_dev) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main() {
  // Started anywhere but in a host of the lab (a test in the machine's own namespace, say): a
  // namespace of its own, with only loopback, holds whatever block it raises.
  if (!InNamedNetwork() && ::unshare(CLONE_NEWNET) != 0) {
    std::cerr << "tarvonethd_test_service: cannot leave the machine's network namespace"
              << std::endl;
    return 2;
  }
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
  // Short enough that a test sees a stalled peer noticed within seconds; the benchmark of the
  // service's idle cost asks for the product's own with TARVONETH_TEST_PRODUCT_HEALTH.
  service::HealthSettings health;
  if (std::getenv("TARVONETH_TEST_PRODUCT_HEALTH") == nullptr) {
    health.handshakeMaxAge = std::chrono::milliseconds(2000);
    health.activeCheckTimeout = std::chrono::milliseconds(1000);
    health.keepalivePeriod = std::chrono::milliseconds(500);
    health.unreadCheckInterval = std::chrono::milliseconds(2000);
  }
  // A half-sent frame is given up on within a test's patience.
  service::posix::ConnectionLimits limits;
  limits.partialFrame = std::chrono::milliseconds(1500);
  return service::posix::RunService(folders, health, limits);
}
