// demo_controller --config FILE
//
// Serves the controller's web API over HTTPS from a configuration file (see README.md). Prints
// "demo_controller: listening on HOST:PORT" once it accepts connections, and stops on SIGINT
// or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "tools/demo_controller/demo_config.h"
#include "tools/demo_controller/demo_controller.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--config") != 0) {
    std::fprintf(stderr, "usage: demo_controller --config FILE\n");
    return 2;
  }
  // The stop signals are taken by one thread that waits for them; every other thread, the
  // server's workers included, inherits the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    demo::DemoConfig config = demo::LoadDemoConfig(argv[2], TARVONETH_VERSION);
    const std::string host = config.listenHost;
    const int requestedPort = config.listenPort;
    demo::DemoController controller(std::move(config));
    const int port = controller.Bind();
    if (port < 0) {
      std::fprintf(stderr, "demo_controller: cannot listen on %s:%d\n", host.c_str(),
                   requestedPort);
      return 1;
    }
    std::thread stopper([&controller, &stopSignals] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      controller.Stop();
    });
    std::printf("demo_controller: listening on %s:%d\n", host.c_str(), port);
    std::fflush(stdout);
    const bool served = controller.Run();
    // Wakes the stopper when the server ended by itself.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return served ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "demo_controller: %s\n", error.what());
    return 1;
  }
}
