#include "host/win32/host_window.h"

#include <utility>

#include "agent/agent_channel.h"
#include "engine/method_channel.h"

namespace host::win32 {

HostWindow::HostWindow(EventLoop& loop, const engine::EngineProject& project,
                       engine::Embedder& embedder, agent::AgentContext& agent,
                       std::span<const NativePlugin> plugins)
    : Win32Window(embedder),
      loop_(loop),
      tunnel_(agent.MakeTunnelService()),
      project_(project),
      embedder_(embedder),
      agent_(agent),
      plugins_(plugins) {}

HostWindow::~HostWindow() {
  // A second start made this object before it learned that another instance runs: the tunnel
  // belongs to that instance and stays up.
  if (primaryInstance()) {
    tunnel_->tunnelDisconnect([](std::int32_t) {});
    agent_.waiter.Drain();
  }
  tunnel_.reset();
  viewController_.reset();
}

bool HostWindow::AfterCreate() {
  Win32Window::AfterCreate();
  // What a crashed earlier run left: the UI starts disconnected, and would take a service that
  // still runs for a tunnel to connect, and a configuration file keeps a private key on disk.
  // Cleared while the engine starts (a stop may take seconds, which the first frame does not
  // wait for); agent calls made before it is gone wait for it, so the user's first connect
  // never meets it half gone.
  tunnel_->tunnelDisconnect([this](std::int32_t) { LeftoverCleared(); });

  const RECT client = ClientRect();
  viewController_ = embedder_.CreateViewController(client.right - client.left,
                                                   client.bottom - client.top, project_);
  if (!viewController_ || viewController_->engine() == nullptr ||
      viewController_->view() == nullptr) {
    return false;
  }
  engine::Engine& engine = *viewController_->engine();
  RegisterNativePlugins(engine);
  RegisterAgentChannel(engine);
  loop_.AddEngine(engine);
  AttachView(static_cast<HWND>(viewController_->view()));
  return true;
}

void HostWindow::RegisterAgentChannel(engine::Engine& engine) {
  engine::MethodChannel channel(engine.messenger(), agent::kAgentChannelName);
  channel.SetMethodCallHandler(
      [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        if (leftoverCleared_) {
          agent::HandleAgentCall(agent_, call, std::move(result));
        } else {
          heldCalls_.push_back({call, std::move(result)});
        }
      });
}

void HostWindow::LeftoverCleared() {
  leftoverCleared_ = true;
  // Each held call runs in the order it came; a call may hold the loop no longer than it would
  // have, had it come later.
  for (auto& held : std::exchange(heldCalls_, {})) {
    agent::HandleAgentCall(agent_, held.call, std::move(held.result));
  }
}

void HostWindow::RegisterNativePlugins(engine::Engine& engine) {
  RegisterPlugins(engine, plugins_);
}

void HostWindow::BeforeDestroy() {
  // A connect or disconnect still waiting for the service ends first, while the engine that
  // waits for its answer is still there.
  agent_.waiter.Drain();
  if (viewController_) {
    if (engine::Engine* engine = viewController_->engine()) {
      loop_.RemoveEngine(*engine);
    }
    viewController_.reset();
  }
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (viewController_) {
    const auto consumed = viewController_->HandleTopLevelWindowProc(
        {window, message, static_cast<std::uintptr_t>(wparam), static_cast<std::intptr_t>(lparam)});
    if (consumed) {
      return static_cast<LRESULT>(*consumed);
    }
    if (message == WM_FONTCHANGE && viewController_->engine() != nullptr) {
      viewController_->engine()->ReloadSystemFonts();
    }
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

}  // namespace host::win32
