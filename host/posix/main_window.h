#pragma once

#include <QWidget>
#include <memory>

#include "engine/engine.h"

namespace host {

// The main window object: it owns the view controller (and through it the engine and its
// window). The tunnel is the VPN service's; the window only speaks to it.
class MainWindow {
 public:
  MainWindow() = default;
  ~MainWindow();

  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Starts the engine with its (hidden) window and registers the native plug-ins. False when
  // the engine or its view did not come up.
  bool Open(engine::Embedder& embedder, const engine::EngineProject& project);

  // Shows the window and brings it to the front.
  void BringForward();

  QWidget* window() const;
  engine::Engine* engine() const { return viewController_ ? viewController_->engine() : nullptr; }

 private:
  std::unique_ptr<engine::ViewController> viewController_;
};

// Registers the native plug-ins with the engine, in order: window frame, tray icon, URL
// launcher.
void RegisterNativePlugins(engine::Engine& engine);

}  // namespace host
