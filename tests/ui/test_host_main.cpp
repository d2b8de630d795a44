// The host as the product runs it, over folders that a test chooses (from the environment, which
// only this test build reads), so tests never touch the machine's key store, services or lock.
// It prints "activated" when a second start asks it to come forward, and "first frame" once
// its window has drawn.
#include <cstdlib>
#include <iostream>

#include "host/posix/run_host.h"

namespace {

std::filesystem::path Folder(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

int main(int argc, char** argv) {
  host::HostFolders folders{
      Folder("TARVONETH_TEST_PROGRAM"),
      Folder("TARVONETH_TEST_KEY_STORE"),
      Folder("TARVONETH_TEST_SERVICES"),
      Folder("TARVONETH_TEST_LOGS"),
      Folder("TARVONETH_TEST_INSTANCE"),
      {},
      {},
  };
  if (folders.program.empty() || folders.services.empty() || folders.instanceLock.empty()) {
    std::cerr << "ostrevan_test_host: set the TARVONETH_TEST_* folders" << std::endl;
    return 2;
  }
  folders.onActivated = [] { std::cout << "activated" << std::endl; };
  folders.onFirstFrame = [] { std::cout << "first frame" << std::endl; };
  return host::RunHost(argc, argv, folders);
}
