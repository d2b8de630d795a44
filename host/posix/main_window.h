#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "agent/tunnel_service.h"
#include "engine/engine.h"
#include "host/posix/agent_runtime.h"

namespace host {

// The main window object: it owns the tunnel service for the whole run and the view controller
// (and through it the engine and its window). Once it is the one running instance, quitting
// takes the tunnel down; a second instance that gives way never touches the running one's
// tunnel.
class MainWindow {
 public:
  explicit MainWindow(AgentRuntime& agent);
  ~MainWindow();

  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Called once this process is the one running instance: clears a tunnel that a crashed run
  // left behind (the UI starts disconnected), and has the shutdown take the tunnel down.
  void TakeOverTunnel();

  // Starts the engine with its (hidden) window, registers the native plug-ins and the agent
  // channel. False when the engine or its view did not come up.
  bool Open(engine::Embedder& embedder, const engine::EngineProject& project);

  // Shows the window and brings it to the front.
  void BringForward();

  QWidget* window() const;

 private:
  AgentRuntime& agent_;
  agent::TunnelService tunnelService_;
  bool ownsTunnel_ = false;
  std::unique_ptr<engine::ViewController> viewController_;
};

// Registers the native plug-ins with the engine, in order: window frame, tray icon, URL
// launcher.
void RegisterNativePlugins(engine::Engine& engine);

}  // namespace host
