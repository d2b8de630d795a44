/*
 * Builds the engine and its window through the embedder in one step, then hands out pointers that
 * stay valid only while the view controller lives.
 */
#include "host/posix/main_window.h"

#include "engine/qt/qt_engine.h"
#include "engine/qt/window_frame.h"

namespace host {

void RegisterNativePlugins(engine::Engine& engine) {
  engine::qt::RegisterWindowFramePlugin(engine.GetRegistrarForPlugin("window_frame"));
  engine::qt::RegisterTrayIconPlugin(engine.GetRegistrarForPlugin("tray_icon"));
  engine::qt::RegisterUrlLauncherPlugin(engine.GetRegistrarForPlugin("url_launcher"));
}

MainWindow::~MainWindow() {
  viewController_.reset();
}

bool MainWindow::Open(engine::Embedder& embedder, const engine::EngineProject& project) {
  // The window's size is the app's to set; the engine starts with the host's provisional one.
  viewController_ = embedder.CreateViewController(1280, 720, project);
  // On failure no plug-in is registered, and the controller stays owned until the destructor.
  if (viewController_->engine() == nullptr || viewController_->view() == nullptr) {
    return false;
  }
  RegisterNativePlugins(*viewController_->engine());
  return true;
}

QWidget* MainWindow::window() const {
  return viewController_ ? static_cast<QWidget*>(viewController_->view()) : nullptr;
}

void MainWindow::BringForward() {
  // RunHost sets up the activation callback before Open, so a call with no view yet does nothing.
  if (QWidget* view = window()) {
    view->show();
    // show() alone changes neither stacking nor focus of a window already visible.
    view->raise();
    view->activateWindow();
  }
}

}  // namespace host
