#include "host/posix/main_window.h"

#include "agent/agent_channel.h"
#include "engine/qt/qt_engine.h"
#include "engine/qt/window_frame.h"

namespace host {

void RegisterNativePlugins(engine::Engine& engine) {
  engine::qt::RegisterWindowFramePlugin(engine.GetRegistrarForPlugin("window_frame"));
  engine::qt::RegisterTrayIconPlugin(engine.GetRegistrarForPlugin("tray_icon"));
  engine::qt::RegisterUrlLauncherPlugin(engine.GetRegistrarForPlugin("url_launcher"));
}

MainWindow::MainWindow(AgentRuntime& agent)
    : agent_(agent),
      tunnelService_(agent.context().services, agent.context().tunnel, agent.context().out) {}

MainWindow::~MainWindow() {
  if (ownsTunnel_) {
    tunnelService_.tunnelDisconnect();
  }
  viewController_.reset();
}

void MainWindow::TakeOverTunnel() {
  ownsTunnel_ = true;
  tunnelService_.tunnelDisconnect();
}

bool MainWindow::Open(engine::Embedder& embedder, const engine::EngineProject& project) {
  // The window's size is the app's to set; the engine starts with the host's provisional one.
  viewController_ = embedder.CreateViewController(1280, 720, project);
  if (viewController_->engine() == nullptr || viewController_->view() == nullptr) {
    return false;
  }
  engine::Engine& engine = *viewController_->engine();
  RegisterNativePlugins(engine);
  agent::RegisterAgentChannel(engine.messenger(), agent_.context());
  return true;
}

QWidget* MainWindow::window() const {
  return viewController_ ? static_cast<QWidget*>(viewController_->view()) : nullptr;
}

void MainWindow::BringForward() {
  if (QWidget* view = window()) {
    view->show();
    view->raise();
    view->activateWindow();
  }
}

}  // namespace host
