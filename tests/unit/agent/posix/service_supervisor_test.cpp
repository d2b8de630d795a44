/*
 * Drives the service manager with real processes: a stub program is installed as a service,
 * started, stopped or killed, and its state is polled until the expected one appears. SetStubMode
 * picks how the stub behaves and is called before the Start it is meant for. What the supervisor
 * knows is kept under the state folder, so a second supervisor on the same path sees the same
 * service. Start and ControlStop return before the change they ask for is complete, which is why
 * the tests wait on the state afterwards. SplitCommandLine is tested apart, on plain strings.
 */
#include "agent/posix/service_supervisor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "agent/posix/service_process.h"
#include "support/agent_fixture.h"

namespace agent::posix {
namespace {

using namespace service_error;
namespace state = service_state;

class ServiceSupervisorTest : public test_support::AgentFixture {
 protected:
  // The program path is quoted so that blanks in it do not split it; "/service" stays outside the
  // quotes as the single argument.
  ServiceDefinition Definition(const std::filesystem::path& path) const {
    return {L"TRVPN", L"TRVPN", L"\"" + path.wstring() + L"\" /service"};
  }

  std::unique_ptr<ServiceManagerSession> Connect() {
    std::unique_ptr<ServiceManagerSession> session;
    EXPECT_EQ(services.Connect(session), kSuccess);
    return session;
  }

  // The session is a temporary that ends with the statement, so the returned Service has to work
  // without it.
  std::unique_ptr<Service> Install() {
    std::unique_ptr<Service> service;
    EXPECT_EQ(Connect()->Create(Definition(program / "TRVPNCmd"), service), kSuccess);
    return service;
  }

  std::uint32_t State(Service& service) {
    std::uint32_t value = 0;
    EXPECT_EQ(service.QueryState(value), kSuccess);
    return value;
  }

  // Polls until the state is `wanted` (a bounded wait; the test fails if it never comes).
  std::uint32_t WaitFor(Service& service, std::uint32_t wanted) {
    std::uint32_t value = 0;
    // The state is read before each pause, and 500 rounds of 10 ms bound the wait at about five
    // seconds plus the queries. After a time-out the last state read is returned, so the caller's
    // comparison shows where the service got stuck.
    for (int i = 0; i < 500 && (value = State(service)) != wanted; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return value;
  }

  // Reads the program's id and start time from the file kept for the service. The tests call it
  // after a successful Start, to signal the program behind the supervisor's back.
  ProcessIdentity Process() {
    std::ifstream file(state / "TRVPN" / "process");
    ProcessIdentity process;
    file >> process.pid >> process.startTime;
    return process;
  }
};

TEST_F(ServiceSupervisorTest, RunsTheProgramWithItsArgumentAndTracksItsStates) {
  std::unique_ptr<Service> missing;
  EXPECT_EQ(Connect()->Open(L"TRVPN", missing), kDoesNotExist);

  auto service = Install();
  EXPECT_EQ(State(*service), state::kStopped);
  // Stopping a service that was never started is an error of its own and not a silent success.
  EXPECT_EQ(service->ControlStop(), kNotActive);

  ASSERT_EQ(service->Start(), kSuccess);
  EXPECT_EQ(WaitFor(*service, state::kRunning), state::kRunning);
  EXPECT_EQ(service->Start(), kAlreadyRunning);
  // The stub records the arguments it got: one line, without the quotes or the program path.
  EXPECT_EQ(test_support::ReadBytes(program / "stub_args"), "/service\n");

  // A second process of the client sees the same service.
  ServiceSupervisor other(state.path());
  std::unique_ptr<ServiceManagerSession> otherSession;
  ASSERT_EQ(other.Connect(otherSession), kSuccess);
  std::unique_ptr<Service> seen;
  ASSERT_EQ(otherSession->Open(L"TRVPN", seen), kSuccess);
  EXPECT_EQ(State(*seen), state::kRunning);

  ASSERT_EQ(service->ControlStop(), kSuccess);
  EXPECT_EQ(WaitFor(*service, state::kStopped), state::kStopped);
  EXPECT_EQ(service->Delete(), kSuccess);
  EXPECT_EQ(Connect()->Open(L"TRVPN", missing), kDoesNotExist) << "a stopped service goes at once";
}

TEST_F(ServiceSupervisorTest, CreationReportsExistingAndMarkedServices) {
  auto service = Install();
  std::unique_ptr<Service> again;
  EXPECT_EQ(Connect()->Create(Definition(program / "TRVPNCmd"), again), kExists);

  // A running service marked for deletion stays until it stops, and blocks a new one meanwhile.
  SetStubMode("stubborn");
  ASSERT_EQ(service->Start(), kSuccess);
  ASSERT_EQ(WaitFor(*service, state::kRunning), state::kRunning);
  // The stubborn stub does not end when asked. The request itself succeeds, the state stays at
  // kStopPending, and Delete can then only mark the service.
  ASSERT_EQ(service->ControlStop(), kSuccess);
  EXPECT_EQ(State(*service), state::kStopPending);
  ASSERT_EQ(service->Delete(), kSuccess);
  EXPECT_EQ(service->Delete(), kMarkedForDelete);
  EXPECT_EQ(service->Start(), kMarkedForDelete);
  EXPECT_EQ(Connect()->Create(Definition(program / "TRVPNCmd"), again), kMarkedForDelete);

  ::kill(Process().pid, SIGKILL);
  // The handle from before must still answer kStopped, even though its service was marked for
  // deletion and has now ended.
  EXPECT_EQ(WaitFor(*service, state::kStopped), state::kStopped);
  EXPECT_EQ(Connect()->Create(Definition(program / "TRVPNCmd"), again), kSuccess)
      << "once stopped, the marked service is gone";
}

TEST_F(ServiceSupervisorTest, AProgramThatDiedIsSeenAsStopped) {
  auto service = Install();
  ASSERT_EQ(service->Start(), kSuccess);
  ASSERT_EQ(WaitFor(*service, state::kRunning), state::kRunning);
  ::kill(Process().pid, SIGKILL);
  EXPECT_EQ(WaitFor(*service, state::kStopped), state::kStopped);
  // Nobody asked for a stop, so the supervisor must have noticed the death itself; a stop request
  // now finds nothing active.
  EXPECT_EQ(service->ControlStop(), kNotActive);

  SetStubMode("exit");
  // Start succeeds although this stub exits without staying up: its answer covers the launch, and
  // the end shows only in the state.
  ASSERT_EQ(service->Start(), kSuccess);
  EXPECT_EQ(WaitFor(*service, state::kStopped), state::kStopped);
}

TEST_F(ServiceSupervisorTest, AProgramThatNeverRunsStaysStartPending) {
  SetStubMode("never");
  auto service = Install();
  ASSERT_EQ(service->Start(), kSuccess);
  EXPECT_EQ(State(*service), state::kStartPending);
  // A program that has not reached kRunning can be stopped too; the request is not limited to
  // running services.
  ASSERT_EQ(service->ControlStop(), kSuccess);
  EXPECT_EQ(WaitFor(*service, state::kStopped), state::kStopped);
}

TEST_F(ServiceSupervisorTest, StartsProgramsWhosePathHoldsBlanks) {
  const auto folder = program / "with blanks";
  std::filesystem::create_directory(folder);
  std::filesystem::create_symlink(test_support::ProgramDirectory() / "stub_service",
                                  folder / "TRVPNCmd");
  std::unique_ptr<Service> service;
  ASSERT_EQ(Connect()->Create(Definition(folder / "TRVPNCmd"), service), kSuccess);
  ASSERT_EQ(service->Start(), kSuccess);
  EXPECT_EQ(WaitFor(*service, state::kRunning), state::kRunning);
  // TRVPNCmd is a link here, and the stub's record appears beside the link rather than beside the
  // real program.
  EXPECT_EQ(test_support::ReadBytes(folder / "stub_args"), "/service\n");
  ASSERT_EQ(service->ControlStop(), kSuccess);
  EXPECT_EQ(WaitFor(*service, state::kStopped), state::kStopped);
}

TEST_F(ServiceSupervisorTest, AMissingProgramFailsTheStart) {
  std::unique_ptr<Service> service;
  ASSERT_EQ(Connect()->Create(Definition(program / "absent"), service), kSuccess);
  // Many times: the exec's failure comes back at once, and it once raced the program's id.
  for (int i = 0; i < 50; ++i) {
    // ASSERT ends the loop at the first start that answers anything else, and the message tells
    // which round it was.
    ASSERT_EQ(service->Start(), kFileNotFound) << "start " << i;
  }
  EXPECT_EQ(State(*service), state::kStopped);
}

TEST(SplitCommandLine, TakesAQuotedProgramAndItsArguments) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(SplitCommandLine("\"/opt/a b/TRVPNCmd\" /service"),
            (Parts{"/opt/a b/TRVPNCmd", "/service"}));
  // Two blanks separate just like one and give no empty part between them.
  EXPECT_EQ(SplitCommandLine("/bin/prog  x"), (Parts{"/bin/prog", "x"}));
  // An unclosed quote, a quote in the middle of a word and a line of blanks give no result at all,
  // rather than a partial split.
  EXPECT_FALSE(SplitCommandLine("\"/bin/prog /service"));
  EXPECT_FALSE(SplitCommandLine("/bin/pr\"og"));
  EXPECT_FALSE(SplitCommandLine("  "));
}

}  // namespace
}  // namespace agent::posix
