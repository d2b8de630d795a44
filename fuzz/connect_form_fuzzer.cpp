// The demo controller's request handling: any bytes as one HTTP request, parsed by the
// server library as it parses a connection's, then routed to the controller's handlers (the
// "connect/active" form, the server list, the version page). TLS is left out: it only carries
// the same bytes. Every request gets an answer, and no handler throws.
#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/fuzz_support.h"
#include "tools/demo_controller/controller_routes.h"
#include "tools/demo_controller/demo_config.h"

namespace {

using fuzz_support::Require;

// One request's bytes in, the answer's bytes out.
class RequestStream final : public httplib::Stream {
 public:
  explicit RequestStream(std::string_view request) : request_(request) {}

  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const std::string_view chunk = request_.substr(0, size);
    chunk.copy(ptr, chunk.size());
    request_.remove_prefix(chunk.size());
    return static_cast<ssize_t>(chunk.size());
  }
  ssize_t write(const char* ptr, size_t size) override {
    answer_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 443;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

  const std::string& answer() const { return answer_; }

 private:
  std::string_view request_;
  std::string answer_;
};

// The server library's own request processing, fed from a stream in place of a socket.
class RequestFeeder final : public httplib::Server {
 public:
  RequestFeeder() {
    set_exception_handler([](const httplib::Request&, httplib::Response&, std::exception_ptr ep) {
      try {
        std::rethrow_exception(ep);
      } catch (const std::exception& error) {
        Require(false, std::string("a handler threw: ") + error.what());
      } catch (...) {
        Require(false, "a handler threw");
      }
    });
  }

  std::string Feed(std::string_view request) {
    RequestStream stream(request);
    bool closed = false;
    process_request(stream, true, closed, [](httplib::Request&) {});
    return stream.answer();
  }
};

demo::DemoConfig Config(const fuzz_support::TempFolder& folder) {
  demo::DemoConfig config;
  config.leaseFile = folder / "leases.json";
  config.wgProgram = "true";  // peers are "added" by a program that does nothing
  config.releases = {{"win", {"1.1.0", ""}}, {"linux", {"1.1.0", ""}}};
  config.servers = {
      {"1", "Seoul", "KR", "203.0.113.10", "10.77.0.1", 51820,
       "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=", 3, "wgsrv0"},
      {"2", "Frankfurt", "DE", "203.0.113.20", "10.77.0.1", 51821,
       "ZmVkY2JhOTg3NjU0MzIxMGZlZGNiYTk4NzY1NDMyMTA=", 1, "wgsrv1"},
  };
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The controller reports each request and each peer change on standard output.
  Require(std::freopen("/dev/null", "w", stdout) != nullptr, "cannot silence standard output");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz_support::TempFolder folder;
  static const demo::DemoConfig config = Config(folder);
  std::error_code error;
  std::filesystem::remove(config.leaseFile, error);

  demo::ControllerRoutes routes(config);
  RequestFeeder server;
  routes.Install(server);
  const std::string answer =
      server.Feed(std::string_view(reinterpret_cast<const char*>(data), size));
  Require(answer.empty() || answer.starts_with("HTTP/1.1 "), "an answer without a status line");
  return 0;
}
