// The demo controller registers devices on a real WireGuard interface. Root only: the test
// moves its own process into a network namespace of its own, where it sets up a userspace
// WireGuard interface; the namespace, the interface and every child go when the test ends,
// however it ends.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QProcess>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/connect_answer.h"
#include "app/model/fetch_server.h"
#include "app/support/demo_controller_process.h"
#include "app/support/qt_test_application.h"
#include "app/support/test_clients.h"
#include "support/temp_dir.h"

namespace {

using app::ConnectAnswer;
using nlohmann::json;
using test_support::DemoControllerProcess;
using test_support::RunCommand;

// Fixed ids, so that a test can come back as the same device after a restart or with another key.
constexpr char kDeviceA[] = "0b7c3a52-1f6e-4a8e-9d1a-3c5e7f9a1b2c";
constexpr char kDeviceB[] = "5d0e9a4f-8c21-4b7e-a3f6-2e9d8c7b6a50";

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// The private key is thrown away: registering a peer takes the public one alone, and no client
// tunnel is brought up here.
std::string newPublicKey() {
  return firstLine(RunCommand("wg genkey | wg pubkey"));
}

// A namespace of the process's own, made once: everything the test starts inherits it.
void enterOwnNetworkNamespace() {
  // The static runs the lambda once per process, so a second test stays in the same namespace, and
  // a failed unshare is remembered and fails that test too.
  static const bool entered = [] {
    if (::unshare(CLONE_NEWNET) != 0) {
      return false;
    }
    // A new network namespace starts with its loopback down, and local connections need it.
    RunCommand("ip link set lo up");
    return true;
  }();
  ASSERT_TRUE(entered) << "unshare(CLONE_NEWNET) failed";
}

// Gives each test its own WireGuard interface. The controller is started by the test itself, after
// SetUp, because its configuration needs the interface's name and public key.
class DemoControllerE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root for a network namespace and a WireGuard interface";
    }
    // Comes before the Qt application and the child processes: unshare moves the calling thread,
    // and what that thread starts afterwards inherits the namespace.
    enterOwnNetworkNamespace();
    test_support::ensureQtApplication();
    // /run/wireguard is shared by all namespaces: the name must be unique on the machine.
    interface_ = "trve2e" + std::to_string(::getpid());
    startWireGuard();
  }

  void TearDown() override {
    controller_.reset();
    // TearDown also runs after a skipped SetUp, when no process was made.
    if (wireguard_) {
      RunCommandQuietly("ip link del " + interface_);
      wireguard_->terminate();
      // Ten seconds to end on SIGTERM, then SIGKILL; the second wait reaps the process.
      if (!wireguard_->waitForFinished(10000)) {
        wireguard_->kill();
        wireguard_->waitForFinished();
      }
    }
  }

  // For cleanup: an exception from a failed command would leave TearDown before wireguard-go is
  // terminated.
  static void RunCommandQuietly(const std::string& command) {
    try {
      RunCommand(command + " 2>/dev/null");
    } catch (const std::exception&) {
      // Already gone.
    }
  }

  void startWireGuard() {
    wireguard_ = std::make_unique<QProcess>();
    wireguard_->setProcessChannelMode(QProcess::ForwardedChannels);
    // Runs in the child between fork and exec. The setting outlives the exec, so wireguard-go gets
    // SIGTERM even when the test crashes and TearDown does not run.
    wireguard_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With -f wireguard-go stays in the foreground, so the QProcess holds the process that serves
    // the interface, not a parent that exits at once.
    wireguard_->start(QStringLiteral("wireguard-go"),
                      {QStringLiteral("-f"), QString::fromStdString(interface_)});
    ASSERT_TRUE(wireguard_->waitForStarted()) << "wireguard-go did not start";
    const std::filesystem::path socket = "/run/wireguard/" + interface_ + ".sock";
    // A started process does not yet mean a usable interface; wg needs the control socket. 200
    // tries of 50 ms wait about 10 seconds at most.
    for (int attempt = 0; attempt < 200 && !std::filesystem::exists(socket); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(std::filesystem::exists(socket)) << "wireguard-go made no " << socket;

    const auto keyFile = dir_ / "server.key";
    // wg set takes the private key as a file, not as an argument; the umask leaves the file
    // readable by its owner alone.
    RunCommand("umask 077; wg genkey > " + keyFile.string());
    RunCommand("wg set " + interface_ + " private-key " + keyFile.string() + " listen-port 51820");
    RunCommand("ip address add 10.77.0.1/24 dev " + interface_);
    RunCommand("ip link set " + interface_ + " up");
    // Can be read only once the private key is set, as the interface derives it from that key.
    serverKey_ = firstLine(RunCommand("wg show " + interface_ + " public-key"));
  }

  // Call after startWireGuard, which fills serverKey_. The doubled braces after "servers" make an
  // array holding one server object.
  void startController() {
    controller_ = std::make_unique<DemoControllerProcess>(json{{"wg_program", "wg"},
                                                               {"servers",
                                                                {{{"idx", "1"},
                                                                  {"server_name", "Seoul"},
                                                                  {"country_code", "kr"},
                                                                  {"public_ip", "10.77.0.1"},
                                                                  {"dns", "10.77.0.1"},
                                                                  {"port", 51820},
                                                                  {"public_key", serverKey_},
                                                                  {"server_status", 4},
                                                                  {"interface", interface_}}}}});
  }

  // Does what the app does to connect: fetches the server list, takes its first entry and asks for
  // a grant. The client is built on each call, so a call after a restart does not reuse an earlier
  // one.
  ConnectAnswer connect(const std::string& deviceId, const std::string& publicKey) {
    const app::ControllerClient client = test_support::clientOf(*controller_);
    const app::Server server = test_support::await(app::fetchServer(client)).at(0);
    return ConnectAnswer::read(test_support::await(client.connectActive(
        {QString::fromStdString(deviceId), QString::fromStdString(publicKey)}, server, "1.1.0")));
  }

  // "<key>\t<allowed ips>" for every peer of the interface, sorted: the userspace
  // implementation lists its peers in no fixed order.
  std::string allowedIps() const {
    return RunCommand("wg show " + interface_ + " allowed-ips | sort");
  }

  test_support::TempDir dir_;
  // "trve2e" and a process id of up to seven digits make 13 characters, within Linux's limit of 15
  // for an interface name.
  std::string interface_;
  std::string serverKey_;
  std::unique_ptr<QProcess> wireguard_;
  std::unique_ptr<DemoControllerProcess> controller_;
};

// Addresses follow the order of connecting: A gets .2, B gets .3. After the restart B alone
// connects again; a controller that had forgotten its grants would be expected to hand it .2 as
// the first comer, so .3 shows that they were kept.
TEST_F(DemoControllerE2eTest, GrantsAddressesAndRegistersPeersThatSurviveARestart) {
  startController();
  const std::string keyA = newPublicKey();
  const std::string keyB = newPublicKey();

  const ConnectAnswer a = connect(kDeviceA, keyA);
  const ConnectAnswer b = connect(kDeviceB, keyB);
  ASSERT_EQ(a.outcome, ConnectAnswer::Outcome::kGranted) << a.message.toStdString();
  ASSERT_EQ(b.outcome, ConnectAnswer::Outcome::kGranted) << b.message.toStdString();
  EXPECT_EQ(a.privateIp, "10.77.0.2");
  EXPECT_EQ(b.privateIp, "10.77.0.3");
  const std::string peers = allowedIps();
  EXPECT_NE(peers.find(keyA + "\t10.77.0.2/32\n"), std::string::npos) << peers;
  EXPECT_NE(peers.find(keyB + "\t10.77.0.3/32\n"), std::string::npos) << peers;

  controller_->restart();
  EXPECT_EQ(connect(kDeviceB, keyB).privateIp, "10.77.0.3");
  EXPECT_EQ(allowedIps(), peers) << "a repeated grant changes nothing";
}

// The same device id with another key must keep its address and leave one peer behind.
TEST_F(DemoControllerE2eTest, ANewKeyReplacesTheDevicesOldPeer) {
  startController();
  const std::string oldKey = newPublicKey();
  const std::string newKey = newPublicKey();
  ASSERT_EQ(connect(kDeviceA, oldKey).privateIp, "10.77.0.2");

  EXPECT_EQ(connect(kDeviceA, newKey).privateIp, "10.77.0.2");
  // Comparing the whole output, not searching it, also proves that the old key's line is gone.
  EXPECT_EQ(allowedIps(), newKey + "\t10.77.0.2/32\n");
}

}  // namespace
