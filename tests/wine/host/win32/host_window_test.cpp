/*
 * Opens the product's HostWindow over the test engine and checks how window, engine, agent channel
 * and tunnel clean-up work together. Opening the window starts a disconnect that clears a crashed
 * run's tunnel, and calls on the agent channel are held until it ends. Two queues therefore drive
 * the tests by hand: the waiter runs the clean-up's waits and the engine's runner delivers channel
 * replies. The registry and the service control manager are the real ones, so the tests share the
 * TRVPN service with other tests on the same system.
 */
#include "host/win32/host_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "agent/agent_channel.h"
#include "agent/win32/loop_state_waiter.h"
#include "agent/win32/registry_key_store.h"
#include "agent/win32/scm_service_manager.h"
#include "contract/agent_contract.h"
#include "engine/method_channel.h"
#include "host/test_embedder.h"
#include "support/debugger_capture.h"
#include "support/program_folder.h"
#include "support/record_folder.h"
#include "support/temp_folder.h"

namespace host::win32 {
namespace {

using ::testing::ElementsAre;

// Counts for the whole process and is never reset, so the check for exactly 3 holds only in the
// first test that opens a window.
int registrations = 0;
void CountRegistration(engine::PluginRegistrar&) {
  ++registrations;
}

constexpr std::array<NativePlugin, 3> kPlugins{{
    {"window_frame", &CountRegistration},
    {"tray_icon", &CountRegistration},
    {"url_launcher", &CountRegistration},
}};

RECT WindowRect(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return rect;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The main window over the test engine, with the agent on the prefix's registry and service
// control manager and its log in a folder of the test's.
class HostWindowTest : public ::testing::Test {
 protected:
  // Reads the first file in the log folder, which is expected to hold just the one log, and gives
  // an empty text while no log has been written.
  std::wstring LogText() {
    const auto entries = std::filesystem::directory_iterator(logs.path());
    return entries == std::filesystem::directory_iterator() ? std::wstring()
                                                            : wine_test::ReadUtf16Le(*entries);
  }
  void ExpectViewFillsTheClientArea() {
    RECT client = window.ClientRect();
    // The view's rectangle arrives in screen coordinates. Mapping its two corner points into the
    // main window makes it comparable with the client rectangle.
    RECT view{};
    ::GetWindowRect(embedder.view, &view);
    ::MapWindowPoints(nullptr, window.window(), reinterpret_cast<POINT*>(&view), 2);
    EXPECT_TRUE(SameRect(view, client));
  }

  // The order matters in both directions: the context is built from the members above it, and the
  // window comes last so that it is destroyed first. Its destructor runs a disconnect, which still
  // needs the services, the waiter and the log folder.
  wine_test::DebuggerCapture debugger;
  wine_test::TempFolder program;
  wine_test::TempFolder logs;
  wine_test::TestEmbedder embedder;
  std::unique_ptr<agent::DebugOutput> debugOutput = agent::CreateDebugOutput();
  std::ostringstream console;
  agent::Diagnostics out{console, *debugOutput};
  agent::win32::RegistryKeyStore store;
  agent::win32::ScmServiceManager services;
  agent::DeviceIdentity identity{store, program.path(), out};
  agent::win32::LoopStateWaiter waiter;
  agent::AgentContext context{out, identity, services, waiter, {program.path(), logs.path()}};
  EventLoop loop;
  HostWindow window{loop, engine::EngineProject("data"), embedder, context, kPlugins};
};

TEST_F(HostWindowTest, OpensTheEngineInItsClientAreaWithPluginsAndTheAgentChannel) {
  ASSERT_TRUE(window.Open(kWindowTitle, {10, 10}, {1280, 720}));
  const RECT client = window.ClientRect();
  EXPECT_EQ(embedder.viewWidth, client.right - client.left);
  EXPECT_EQ(embedder.viewHeight, client.bottom - client.top);
  EXPECT_EQ(embedder.appLibrary, std::filesystem::path(L"data\\app.so"));
  ASSERT_NE(embedder.engine, nullptr);
  EXPECT_THAT(embedder.engine->registeredPlugins,
              ElementsAre("window_frame", "tray_icon", "url_launcher"));
  EXPECT_EQ(registrations, 3);

  EXPECT_EQ(::GetParent(embedder.view), window.window());
  ExpectViewFillsTheClientArea();
  EXPECT_EQ(::GetFocus(), embedder.view);

  // A crashed run's leftovers are cleared before the engine starts.
  EXPECT_THAT(LogText(), ::testing::StartsWith(L"tunnelDisconnect"));

  // The agent channel answers on the engine's messenger.
  engine::MethodChannel channel(embedder.engine->messenger(), contract::agent_channel::kName);
  std::optional<engine::MethodResponse> reply;
  channel.InvokeMethod(contract::agent_channel::method::kGetLastServerInfo, {},
                       [&](engine::MethodResponse response) { reply = std::move(response); });
  // No waiter.Drain() is needed before this: without a leftover service the clean-up has nothing
  // to wait for, so the call is not held back.
  embedder.engine->runner().RunUntilIdle();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->kind, engine::MethodResponse::Kind::kSuccess);
}

TEST_F(HostWindowTest, TheEngineStartsBeforeALeftoverTunnelIsGoneAndAgentCallsWaitForIt) {
  // A tunnel left running by a crashed run, which takes a while to stop.
  wine_test::RecordFolder record;
  // The delay has to outlast the opening of the window and the checks after it; a service that
  // stopped at once could let the clean-up finish before they look.
  record.SetStopDelay(1500);
  wine_test::CopyTunnelPrograms(program.path());
  wine_test::WriteTunnelConfiguration(program.path());
  std::int32_t connected = -1;
  context.MakeTunnelService()->tunnelConnect([&](std::int32_t up) { connected = up; });
  waiter.Drain();
  ASSERT_EQ(connected, 1);

  ASSERT_TRUE(window.Open(kWindowTitle, {10, 10}, {1280, 720}));
  ASSERT_NE(embedder.engine, nullptr) << "the engine runs while the clean-up is under way";
  // The clean-up deletes the configuration, so its presence shows that the disconnect has not
  // finished although the engine is already running.
  EXPECT_TRUE(std::filesystem::exists(program / L"conn.conf")) << "not cleared yet";

  engine::MethodChannel channel(embedder.engine->messenger(), contract::agent_channel::kName);
  std::optional<engine::MethodResponse> reply;
  channel.InvokeMethod(contract::agent_channel::method::kGetLastServerInfo, {},
                       [&](engine::MethodResponse response) { reply = std::move(response); });
  embedder.engine->runner().RunUntilIdle();
  EXPECT_FALSE(reply.has_value()) << "the call waits for the clean-up";

  // Order matters: draining the waiter completes the clean-up and releases the held call, and only
  // then can the runner deliver its reply.
  waiter.Drain();
  embedder.engine->runner().RunUntilIdle();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->kind, engine::MethodResponse::Kind::kSuccess);
  EXPECT_FALSE(std::filesystem::exists(program / L"conn.conf"));
  EXPECT_EQ(context.MakeTunnelService()->ServiceStatus(), agent::service_state::kStopped);
}

TEST_F(HostWindowTest, MessagesReachTheViewAndTheEngine) {
  ASSERT_TRUE(window.Open(kWindowTitle, {10, 10}, {1280, 720}));
  const HWND main = window.window();

  ::SetWindowPos(main, nullptr, 0, 0, 800, 500, SWP_NOZORDER | SWP_NOMOVE);
  ExpectViewFillsTheClientArea();

  ::SetFocus(nullptr);
  ::SendMessageW(main, WM_ACTIVATE, WA_ACTIVE, 0);
  // The focus was cleared just before, so finding it on the view shows that the activation message
  // put it there.
  EXPECT_EQ(::GetFocus(), embedder.view);

  // The rectangle runs from (30, 40) to (990, 580), 960 by 540, and 144 DPI is 150% of the usual
  // 96. The window must take exactly this rectangle, without scaling it again.
  RECT suggested{30, 40, 30 + 960, 40 + 540};
  ::SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_TRUE(SameRect(WindowRect(main), suggested));
  ExpectViewFillsTheClientArea();

  ::SendMessageW(main, WM_FONTCHANGE, 0, 0);
  EXPECT_EQ(embedder.engine->fontReloads, 1);

  // The engine's plug-ins see top-level messages first and may answer them.
  embedder.engine->GetRegistrarForPlugin("window_frame")
      .AddWindowProcDelegate([](const engine::WindowMessage& m) -> std::optional<std::intptr_t> {
        return m.message == WM_APP + 1 ? std::optional<std::intptr_t>(42) : std::nullopt;
      });
  // The delegate's value becomes the result of SendMessageW; for other messages it returns
  // nullopt, which leaves them to the window's normal handling.
  EXPECT_EQ(::SendMessageW(main, WM_APP + 1, 0, 0), 42);
}

TEST_F(HostWindowTest, ClosingEndsTheLoopAndTheWindowObjectDisconnects) {
  {
    // A separate loop and window let the test control when the window object is destroyed. The
    // fixture's own window is never opened here.
    EventLoop ownLoop;
    HostWindow closing(ownLoop, engine::EngineProject("data"), embedder, context, kPlugins);
    ASSERT_TRUE(closing.Open(kWindowTitle, {10, 10}, {1280, 720}));
    // This makes the window's destruction end the loop; nothing else in the test would make Run()
    // return.
    closing.SetQuitWhenDestroyed(true);
    ::PostMessageW(closing.window(), WM_CLOSE, 0, 0);
    ownLoop.Run();  // returns once the window is destroyed
    EXPECT_EQ(closing.window(), nullptr);
    EXPECT_EQ(closing.viewController(), nullptr) << "the engine is released with the window";
    EXPECT_FALSE(::IsWindow(embedder.view));
    const std::wstring atStart =
        L"tunnelDisconnectStop OpenSCManger error =1060\n"
        L"Uninstall OpenService error = 1060\n";
    // So far only the clean-up at the start has logged, one line each for the stop and the
    // uninstall. Closing the window does not disconnect by itself.
    EXPECT_EQ(LogText(), atStart);
  }
  // The second pair of lines comes from the destructor of the window object at the end of the
  // scope above.
  EXPECT_EQ(LogText(),
            L"tunnelDisconnectStop OpenSCManger error =1060\n"
            L"Uninstall OpenService error = 1060\n"
            L"tunnelDisconnectStop OpenSCManger error =1060\n"
            L"Uninstall OpenService error = 1060\n");
}

TEST_F(HostWindowTest, AnEngineThatDoesNotStartFailsTheOpen) {
  // Must be set before Open(), which asks the embedder for the controller and then gets one
  // without an engine.
  embedder.startFails = true;
  EXPECT_FALSE(window.Open(kWindowTitle, {10, 10}, {1280, 720}));
}

}  // namespace
}  // namespace host::win32
