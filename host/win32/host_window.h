#pragma once

#include <memory>
#include <span>
#include <vector>

#include "agent/agent_context.h"
#include "agent/tunnel_service.h"
#include "engine/engine.h"
#include "engine/engine_project.h"
#include "engine/method_call.h"
#include "engine/method_result.h"
#include "host/native_plugins.h"
#include "host/win32/event_loop.h"
#include "host/win32/win32_window.h"

namespace host::win32 {

// The main window: it hosts the engine's view, registers the native plug-ins and the agent
// channel, and owns the tunnel service that it takes down when the client quits.
class HostWindow final : public Win32Window {
 public:
  // `agent` and `plugins` must outlive the window.
  HostWindow(EventLoop& loop, const engine::EngineProject& project, engine::Embedder& embedder,
             agent::AgentContext& agent, std::span<const NativePlugin> plugins);
  ~HostWindow() override;

  void RegisterNativePlugins(engine::Engine& engine);

  engine::ViewController* viewController() { return viewController_.get(); }

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool AfterCreate() override;
  void BeforeDestroy() override;

 private:
  // The agent channel, whose calls wait until what an earlier run left is cleared.
  void RegisterAgentChannel(engine::Engine& engine);
  void LeftoverCleared();

  struct HeldCall {
    engine::MethodCall call;
    std::unique_ptr<engine::MethodResult> result;
  };
  bool leftoverCleared_ = false;
  std::vector<HeldCall> heldCalls_;

  EventLoop& loop_;
  std::shared_ptr<agent::TunnelService> tunnel_;
  engine::EngineProject project_;
  std::unique_ptr<engine::ViewController> viewController_;
  engine::Embedder& embedder_;
  agent::AgentContext& agent_;
  std::span<const NativePlugin> plugins_;
};

}  // namespace host::win32
