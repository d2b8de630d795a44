/*
 * Runs the demo controller's routes on a real HTTP server and asks the version route as a client
 * would. The fixture fills the configuration, installs the routes, binds a port and then serves
 * from a second thread, which its destructor stops and joins. The test shows that the download
 * address is built from the request's Host header.
 */
#include "tools/demo_controller/controller_routes.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// The routes on a plain HTTP server on loopback, served from a thread of their own.
class ControllerRoutesTest : public ::testing::Test {
 protected:
  ControllerRoutesTest() {
    config.leaseFile = folder / "leases.json";
    config.releases = {{"win", {"1.1.0", ""}}, {"linux", {"1.2.0", ""}}};
    routes.Install(server);
    // The port is known before the thread starts, so a test can read it without waiting for the
    // server.
    port = server.bind_to_any_port("127.0.0.1");
    serving = std::thread([this] { server.listen_after_bind(); });
  }
  ~ControllerRoutesTest() override {
    server.stop();
    // The thread uses `server`, so it must end before the members are destroyed; destroying a
    // joinable std::thread would also terminate the program.
    serving.join();
  }

  test_support::TempDir folder;
  demo::DemoConfig config;
  demo::ControllerRoutes routes{config};
  httplib::Server server;
  int port = 0;
  std::thread serving;
};

TEST_F(ControllerRoutesTest, VersionAnswersAnyHostHeaderWithAnEnvelope) {
  const struct {
    std::string path;
    std::string host;
    std::string downloadUrl;
  } cases[] = {
      {"/agents/version/win", "controller.tarvoneth.test",
       "https://controller.tarvoneth.test/download/win"},
      {"/agents/version/linux", "controller.tarvoneth.test",
       "https://controller.tarvoneth.test/download/linux"},
      // Bytes that are no UTF-8 become U+FFFD rather than failing the answer.
      {"/agents/version/win", "controller\xff\xfe.test",
       "https://controller\xef\xbf\xbd\xef\xbf\xbd.test/download/win"},
  };
  for (const auto& c : cases) {
    httplib::Client client("127.0.0.1", port);
    const auto reply = client.Get(c.path, {{"Host", c.host}});
    ASSERT_TRUE(reply) << c.host;
    EXPECT_EQ(reply->status, 200) << c.host;
    // With exceptions off, a malformed body gives a discarded value, which the next check reports
    // together with the body.
    const json envelope = json::parse(reply->body, nullptr, false);
    ASSERT_TRUE(envelope.is_object()) << reply->body;
    EXPECT_EQ(envelope["code"], "v-0000");
    EXPECT_EQ(envelope["data"]["download_url"], c.downloadUrl);
    EXPECT_EQ(envelope["data"]["version"], c.path.ends_with("linux") ? "1.2.0" : "1.1.0");
  }
}

}  // namespace
