#pragma once

#include <httplib.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "tools/demo_controller/demo_config.h"
#include "tools/demo_controller/lease_store.h"
#include "tools/demo_controller/wireguard_peers.h"

namespace demo {

// What the demo controller answers: the three controller requests, the probe host's root page
// and a download page. "connect/active" grants each device a stable tunnel address and adds
// its key as a peer on the chosen server's WireGuard interface. The routes work on any
// httplib server, so that tests and fuzzing can feed them requests without TLS.
class ControllerRoutes {
 public:
  // `config` must outlive the routes. Throws std::runtime_error when the request log cannot
  // be opened.
  explicit ControllerRoutes(const DemoConfig& config);

  // Registers every path and the request logger on `server`, which must not outlive this.
  void Install(httplib::Server& server);

 private:
  struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
  };
  // A path's work. A read-only one also runs under a fault that replaces the answer, so that
  // its usual body goes out with the fault's status.
  using Work = std::function<Answer(const httplib::Request&)>;

  void Route(httplib::Server& server, const std::string& method, const std::string& path,
             bool readOnly, Work work);
  void Log(const httplib::Request& request, const httplib::Response& response);

  Answer ServerList(const httplib::Request& request) const;
  Answer ConnectActive(const httplib::Request& request);
  Answer Version(const httplib::Request& request, const std::string& platform) const;

  const DemoConfig& config_;
  LeaseStore leases_;
  WireGuardPeers peers_;
  std::mutex grantMutex_;
  std::mutex logMutex_;
  std::ofstream requestLog_;
};

}  // namespace demo
