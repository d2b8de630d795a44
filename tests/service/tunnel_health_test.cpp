// The tunnel's health watch against real events, as root, in two network namespaces of the
// test's own: "near" holds the tunnel's stand-in (one end of a veth pair, which the test thread
// enters) and "far" the tunnel's DNS server at the other end. wireguard-go's control socket is
// a fake in a temporary folder, logind is the test itself on a private system bus.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent/posix/epoll_loop.h"
#include "agent/posix/unique_fd.h"
#include "service/posix/loop_bus.h"
#include "service/posix/tunnel_health_monitor.h"
#include "service/support/private_system_bus.h"
#include "support/temp_dir.h"

namespace service::posix {
namespace {

namespace fs = std::filesystem;
using agent::posix::EpollLoop;
using agent::posix::LoopWatch;
using agent::posix::UniqueFd;
using std::chrono::milliseconds;

constexpr milliseconds kGenerous{20000};
constexpr const char* kNearAddress = "10.77.0.2";
constexpr const char* kDnsAddress = "10.77.0.53";

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

UniqueFd OpenNamespace(const std::string& name) {
  return UniqueFd(::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC));
}

// wireguard-go's control socket as the watch reads it: each "get=1" is answered with the
// handshake the test sets (a fresh one when `fresh`, else none yet).
class FakeControlSocket {
 public:
  FakeControlSocket(EpollLoop& loop, const fs::path& path) : loop_(loop) {
    listening_.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::bind(listening_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(listening_.get(), 8);
    accepting_ = loop_.Watch(listening_.get(), EPOLLIN, [this](std::uint32_t) { Accept(); });
  }

  bool fresh = false;
  int reads() const { return reads_; }

 private:
  struct Connection {
    UniqueFd fd;
    LoopWatch watch;
    std::string request;
  };

  void Accept() {
    UniqueFd fd(::accept4(listening_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) {
      return;
    }
    auto connection = std::make_unique<Connection>();
    Connection* c = connection.get();
    c->fd = std::move(fd);
    c->watch = loop_.Watch(c->fd.get(), EPOLLIN, [this, c](std::uint32_t) { Serve(*c); });
    connections_.push_back(std::move(connection));
  }

  void Serve(Connection& c) {
    std::array<char, 256> buffer{};
    const ssize_t n = ::recv(c.fd.get(), buffer.data(), buffer.size(), 0);
    if (n <= 0) {
      c.watch.Reset();
      c.fd.Reset();
      return;
    }
    c.request.append(buffer.data(), static_cast<std::size_t>(n));
    if (c.request != "get=1\n\n") {
      return;
    }
    c.request.clear();
    ++reads_;
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::string reply =
        "private_key=0000000000000000000000000000000000000000000000000000000000000000\n"
        "listen_port=51820\npublic_key=1111\nlast_handshake_time_sec=" +
        std::to_string(fresh ? now / 1000000000 : 0) +
        "\nlast_handshake_time_nsec=" + std::to_string(fresh ? now % 1000000000 : 0) +
        "\nerrno=0\n\n";
    (void)!::send(c.fd.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
  }

  EpollLoop& loop_;
  UniqueFd listening_;
  LoopWatch accepting_;
  std::vector<std::unique_ptr<Connection>> connections_;
  int reads_ = 0;
};

// The tunnel's DNS server: answers every query with its own question and "NXDOMAIN".
class DnsResponder {
 public:
  DnsResponder(EpollLoop& loop, UniqueFd socket) : socket_(std::move(socket)) {
    watch_ = loop.Watch(socket_.get(), EPOLLIN, [this](std::uint32_t) { Answer(); });
  }
  int answered() const { return answered_; }

 private:
  void Answer() {
    std::array<std::uint8_t, 512> buffer{};
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(socket_.get(), buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 12) {
      return;
    }
    buffer[2] |= 0x80;
    buffer[3] = 0x83;
    ::sendto(socket_.get(), buffer.data(), static_cast<std::size_t>(n), 0,
             reinterpret_cast<const sockaddr*>(&from), length);
    ++answered_;
  }

  UniqueFd socket_;
  LoopWatch watch_;
  int answered_ = 0;
};

class TunnelHealthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root (network namespaces)";
    }
    const std::string id = std::to_string(::getpid());
    near_ = "trv-hn" + id;
    far_ = "trv-hf" + id;
    interface_ = "trvht" + id;
    const std::string peer = "trvhp" + id;
    Shell("ip netns del " + near_);
    Shell("ip netns del " + far_);
    ASSERT_TRUE(Shell("ip netns add " + near_) && Shell("ip netns add " + far_));
    ASSERT_TRUE(Shell("ip -n " + near_ + " link add " + interface_ + " type veth peer name " +
                      peer + " netns " + far_) &&
                Shell("ip -n " + near_ + " addr add " + kNearAddress + "/24 dev " + interface_) &&
                Shell("ip -n " + far_ + " addr add " + kDnsAddress + "/24 dev " + peer) &&
                Shell("ip -n " + near_ + " link set " + interface_ + " up") &&
                Shell("ip -n " + far_ + " link set " + peer + " up"));
    std::string error;
    ASSERT_TRUE(bus_.Start(error)) << error;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.Address().c_str(), 1);

    home_ = UniqueFd(::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC));
    const UniqueFd near = OpenNamespace(near_);
    ASSERT_TRUE(home_ && near && ::setns(near.get(), CLONE_NEWNET) == 0);
    entered_ = true;

    program_ = ::fork();
    if (program_ == 0) {
      ::pause();
      ::_exit(0);
    }
    control_.emplace(loop_, controlFolder_ / (interface_ + ".sock"));
  }

  void TearDown() override {
    monitor_.reset();
    control_.reset();
    responder_.reset();
    if (program_ > 0) {
      ::kill(program_, SIGKILL);
      ::waitpid(program_, nullptr, 0);
    }
    if (entered_) {
      ::setns(home_.get(), CLONE_NEWNET);
    }
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    Shell("ip netns del " + near_);
    Shell("ip netns del " + far_);
  }

  // The DNS server in "far", bound there by a thread that enters it (a socket stays in the
  // namespace it was made in).
  void AnswerDns() {
    UniqueFd socket;
    std::thread([&] {
      const UniqueFd far = OpenNamespace(far_);
      if (!far || ::setns(far.get(), CLONE_NEWNET) != 0) {
        return;
      }
      socket.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(53);
      ::inet_pton(AF_INET, kDnsAddress, &address.sin_addr);
      if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        socket.Reset();
      }
    }).join();
    ASSERT_TRUE(socket);
    responder_.emplace(loop_, std::move(socket));
  }

  void StartWatch(milliseconds handshakeMaxAge, milliseconds unreadCheckInterval = kGenerous) {
    HealthSettings settings;
    settings.handshakeMaxAge = handshakeMaxAge;
    settings.activeCheckTimeout = milliseconds(1000);
    settings.keepalivePeriod = unreadCheckInterval / 4;
    settings.unreadCheckInterval = unreadCheckInterval;
    if (!bus_for_monitor_) {
      bus_for_monitor_ = std::make_unique<LoopBus>(loop_);
    }
    monitor_ = std::make_unique<TunnelHealthMonitor>(loop_, *bus_for_monitor_, log_, settings,
                                                     controlFolder_.path());
    const agent::posix::ProcessIdentity program{
        program_, agent::posix::ProcessStartTime(program_).value_or(0) + startTimeShift_};
    monitor_->Start({interface_, kDnsAddress, program}, [this](const std::string& why) {
      ++lostCount_;
      lostWhy_ = why;
    });
  }

  // Turns the loop until `done` holds, looking at it at least every 50 ms (a turn may wait
  // for its next event after a posted task made `done` true), for at most `limit`.
  bool Until(const std::function<bool()>& done, milliseconds limit = kGenerous) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      loop_.RunUntil(done, milliseconds(50));
    }
    return true;
  }

  bool WaitForLost() {
    return Until([this] { return lostCount_ > 0; });
  }

  EpollLoop loop_;
  test_support::PrivateSystemBus bus_;
  test_support::TempDir controlFolder_;
  std::string near_;
  std::string far_;
  std::string interface_;
  UniqueFd home_;
  bool entered_ = false;
  pid_t program_ = -1;
  std::uint64_t startTimeShift_ = 0;  // not 0: the watch is given another process's start time
  std::optional<FakeControlSocket> control_;
  std::optional<DnsResponder> responder_;
  std::unique_ptr<LoopBus> bus_for_monitor_;
  ServiceLog log_{std::cerr};
  std::unique_ptr<TunnelHealthMonitor> monitor_;
  int lostCount_ = 0;
  std::string lostWhy_;
};

TEST_F(TunnelHealthTest, TheTunnelProgramEndingIsALoss) {
  control_->fresh = true;
  StartWatch(milliseconds(60000));
  ::kill(program_, SIGKILL);
  ASSERT_TRUE(WaitForLost());
  EXPECT_NE(lostWhy_.find("tunnel program (pid " + std::to_string(program_) + ") ended"),
            std::string::npos)
      << lostWhy_;
  // Told once, although the program's pidfd stays readable.
  Until([] { return false; }, milliseconds(200));
  EXPECT_EQ(lostCount_, 1);
}

TEST_F(TunnelHealthTest, AProgramIdThatNowNamesAnotherProcessIsALoss) {
  control_->fresh = true;
  startTimeShift_ = 1;  // the program that held the tunnel ended and its id was given again
  StartWatch(milliseconds(60000));
  ASSERT_TRUE(WaitForLost());
  EXPECT_NE(lostWhy_.find("ended"), std::string::npos) << lostWhy_;
}

TEST_F(TunnelHealthTest, TheInterfaceGoneOrDownIsALoss) {
  for (const char* change : {"set dev %s down", "del dev %s"}) {
    control_->fresh = true;
    lostCount_ = 0;
    ASSERT_TRUE(Shell("ip link set " + interface_ + " up"));
    StartWatch(milliseconds(60000));
    std::string command = change;
    command.replace(command.find("%s"), 2, interface_);
    ASSERT_TRUE(Shell("ip link " + command));
    ASSERT_TRUE(WaitForLost()) << command;
    EXPECT_NE(lostWhy_.find("the interface " + interface_ + " is " +
                            (command.rfind("del", 0) == 0 ? "gone" : "down")),
              std::string::npos)
        << lostWhy_;
  }
  // A watch started on an interface that is already gone tells at once.
  lostCount_ = 0;
  StartWatch(milliseconds(60000));
  ASSERT_TRUE(WaitForLost());
  EXPECT_NE(lostWhy_.find("is gone"), std::string::npos) << lostWhy_;
}

TEST_F(TunnelHealthTest, AnOldHandshakeWhoseCheckIsNotAnsweredIsALoss) {
  StartWatch(milliseconds(300));
  ASSERT_TRUE(WaitForLost());
  EXPECT_NE(lostWhy_.find("the peer did not answer a DNS query to " + std::string(kDnsAddress) +
                          " through " + interface_),
            std::string::npos)
      << lostWhy_;
  EXPECT_GE(control_->reads(), 1);
}

TEST_F(TunnelHealthTest, AnsweredChecksKeepTheTunnelAndAFreshHandshakeNeedsNone) {
  AnswerDns();
  // No handshake yet: each time the age is reached, a check, which the DNS server answers.
  StartWatch(milliseconds(300));
  ASSERT_TRUE(Until([this] { return responder_->answered() >= 2; }, kGenerous));
  EXPECT_EQ(lostCount_, 0) << lostWhy_;

  // A handshake renewed every time it is read: reads, but no check.
  control_->fresh = true;
  StartWatch(milliseconds(300));
  const int answered = responder_->answered();
  const int reads = control_->reads();
  ASSERT_TRUE(Until([&] { return control_->reads() >= reads + 3; }, kGenerous));
  EXPECT_EQ(responder_->answered(), answered);
  EXPECT_EQ(lostCount_, 0) << lostWhy_;
}

// No control socket: the reader asks the kernel's WireGuard family, which has no such device (a
// veth stands in for a kernel interface, which this machine may not be able to make). A read
// that fails is no loss; checks come once an interval, never one after another, and a peer
// that stops answering is still found.
TEST_F(TunnelHealthTest, AnUnreadableHandshakeChecksOnceAnIntervalAndStillFindsADeadPeer) {
  AnswerDns();
  control_.reset();
  fs::remove(controlFolder_ / (interface_ + ".sock"));
  constexpr milliseconds kInterval{400};
  const auto start = std::chrono::steady_clock::now();
  StartWatch(milliseconds(300), kInterval);
  ASSERT_TRUE(Until([this] { return responder_->answered() >= 3; }, kGenerous));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The n-th check starts no sooner than n intervals after the start, and sends at most two
  // queries (the second when the first is slow to be answered).
  EXPECT_LE(responder_->answered(), 2 * (elapsed / kInterval));
  EXPECT_EQ(lostCount_, 0) << lostWhy_;

  responder_.reset();
  ASSERT_TRUE(WaitForLost());
  EXPECT_NE(lostWhy_.find("the peer did not answer"), std::string::npos) << lostWhy_;
}

TEST_F(TunnelHealthTest, ANewDefaultRouteOrAResumeFromSleepRunsACheck) {
  AnswerDns();
  control_->fresh = true;
  StartWatch(milliseconds(60000));
  ASSERT_TRUE(Shell("ip route add default via 10.77.0.1 dev " + interface_));
  ASSERT_TRUE(Until([this] { return responder_->answered() >= 1; }, kGenerous));

  // logind's signal, from the test that owns its name on the private bus. The watch's match
  // is asked for without waiting, so the signal is sent until it is seen.
  sd_bus* logind = nullptr;
  ASSERT_GE(sd_bus_open_system(&logind), 0);
  ASSERT_GE(sd_bus_request_name(logind, "org.freedesktop.login1", 0), 0);
  const int before = responder_->answered();
  const bool checked = Until(
      [&] {
        if (responder_->answered() > before) {
          return true;
        }
        sd_bus_emit_signal(logind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "PrepareForSleep", "b", 0);
        sd_bus_flush(logind);
        return false;
      },
      kGenerous);
  sd_bus_flush_close_unref(logind);
  EXPECT_TRUE(checked);
  EXPECT_EQ(lostCount_, 0) << lostWhy_;
}

TEST_F(TunnelHealthTest, StopReleasesEverythingAndNothingIsToldAfterIt) {
  control_->fresh = true;
  // Descriptors after a whole watch and its Stop, twice: the second leaves no more behind.
  std::vector<long> open;
  for (int round = 1; round <= 2; ++round) {
    StartWatch(milliseconds(60000));
    ASSERT_TRUE(Until([&] { return control_->reads() >= round; }, kGenerous));
    monitor_->Stop();
    Until([] { return false; }, milliseconds(200));  // the bus's traffic settles
    open.push_back(static_cast<long>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator())));
  }
  EXPECT_EQ(open[1], open[0]);
  ::kill(program_, SIGKILL);
  Until([this] { return lostCount_ > 0; }, milliseconds(500));
  EXPECT_EQ(lostCount_, 0) << lostWhy_;
}

}  // namespace
}  // namespace service::posix
