// The host as the product runs it, over a program folder, service socket and (optionally) an
// instance lock folder that a test chooses (from the environment, which only this test build
// reads), so tests never touch the machine's service or lock. It prints "activated" when a second
// start asks it to come forward, and "first frame" once its window has drawn. With
// TARVONETH_TEST_STALL_PROBE set it also prints "ui stall: <ms> ms" whenever the UI thread's loop
// was held up a frame or more (the benchmark reads them).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "host/posix/run_host.h"

namespace {

std::filesystem::path Folder(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

// A timer every 5 ms: how late it fires is how long the loop was held up.
void StartStallProbe() {
  auto* timer = new QTimer(QCoreApplication::instance());
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [clock] {
    const qint64 late = clock->restart() - 5;
    if (late >= 16) {
      std::cout << "ui stall: " << late << " ms" << std::endl;
    }
  });
  timer->start(5);
}

}  // namespace

int main(int argc, char** argv) {
  host::HostFolders folders{
      Folder("TARVONETH_TEST_PROGRAM"),
      Folder("TARVONETH_TEST_AGENT_SOCKET"),
      Folder("TARVONETH_TEST_INSTANCE"),
      {},
      {},
      // Recovery in a test's time: a tunnel that died is tried again after 200 ms, 400 ms, ...
      // up to 1 s, five times; a service away for 15 s is given up.
      {std::chrono::milliseconds(200), std::chrono::milliseconds(1000), 5,
       std::chrono::seconds(15)},
  };
  // Without TARVONETH_TEST_INSTANCE the lock goes where the product's goes: the user's runtime
  // folder.
  if (folders.program.empty() || folders.agentSocket.empty()) {
    std::cerr << "ostrevan_test_host: set the TARVONETH_TEST_* folders" << std::endl;
    return 2;
  }
  folders.onActivated = [] { std::cout << "activated" << std::endl; };
  const bool probeStalls = std::getenv("TARVONETH_TEST_STALL_PROBE") != nullptr;
  folders.onFirstFrame = [probeStalls] {
    std::cout << "first frame" << std::endl;
    if (probeStalls) {
      StartStallProbe();
    }
  };
  return host::RunHost(argc, argv, folders);
}
