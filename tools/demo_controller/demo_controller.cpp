/*
 * Joins the configuration, the TLS server and the routes into one object. The server and the
 * routes are built from config_, so it must stay declared first. Bind has to succeed before Run,
 * which blocks its thread until Stop is called from another.
 */
#include "tools/demo_controller/demo_controller.h"

#include <stdexcept>
#include <utility>

namespace demo {

DemoController::DemoController(DemoConfig config)
    : config_(std::move(config)),
      server_(config_.certificate.c_str(), config_.privateKey.c_str()),
      routes_(config_) {
  if (!server_.is_valid()) {
    throw std::runtime_error("cannot load the certificate " + config_.certificate.string() +
                             " or its key " + config_.privateKey.string());
  }
  routes_.Install(server_);
}

int DemoController::Bind() {
  if (config_.listenPort == 0) {
    return server_.bind_to_any_port(config_.listenHost);
  }
  // bind_to_port only reports success, so the configured port is returned in its place.
  return server_.bind_to_port(config_.listenHost, config_.listenPort) ? config_.listenPort : -1;
}

bool DemoController::Run() {
  return server_.listen_after_bind();
}

void DemoController::Stop() {
  server_.stop();
}

}  // namespace demo
