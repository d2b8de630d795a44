#pragma once

#include <httplib.h>

#include "tools/demo_controller/controller_routes.h"
#include "tools/demo_controller/demo_config.h"

namespace demo {

// The demo controller: its routes (ControllerRoutes) served over HTTPS.
class DemoController {
 public:
  explicit DemoController(DemoConfig config);  // throws std::runtime_error

  // Binds the configured address; with port 0 any free port. Returns the port, or -1.
  int Bind();
  // Serves until Stop(); false when it could not.
  bool Run();
  void Stop();

 private:
  DemoConfig config_;
  httplib::SSLServer server_;
  ControllerRoutes routes_;
};

}  // namespace demo
