#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace test_support {

// The build's demo controller as a child process on 127.0.0.1 with a free port, configured
// from a JSON object in a temporary folder. Its `wg` is a stub that records each argument
// vector, unless the configuration names another. The child dies with the test process.
class DemoControllerProcess {
 public:
  // `config` is merged over a default configuration: the certificates of `certificateDir`,
  // one server "1" ("Seoul", interface "trvkr1"), a lease file and a request log.
  explicit DemoControllerProcess(nlohmann::json config = nlohmann::json::object(),
                                 std::filesystem::path certificateDir = trustedCertificates());
  ~DemoControllerProcess();
  DemoControllerProcess(const DemoControllerProcess&) = delete;
  DemoControllerProcess& operator=(const DemoControllerProcess&) = delete;

  // "127.0.0.1:<port>", the controller host for a client.
  QString host() const;
  // Stops the process and starts it again on the same files (its port changes).
  void restart();
  // Stops the process and starts it again with `config` merged over its configuration, on the
  // same port, so that clients made from host() meet the new configuration.
  void restart(const nlohmann::json& config);
  // Makes the stub `wg` fail from now on.
  void failWireGuard();

  // The requests it has served, one JSON object each, and the stub's argument lines.
  std::vector<nlohmann::json> requests() const;
  QStringList wgCalls() const;

  static std::filesystem::path trustedCertificates();  // a CA and its 127.0.0.1 certificate
  static std::filesystem::path unknownCertificates();  // the same from a CA nobody trusts

 private:
  void start();
  void stop();

  TempDir dir_;
  std::unique_ptr<QProcess> process_;
  int port_ = 0;
  bool wgFails_ = false;
};

}  // namespace test_support
