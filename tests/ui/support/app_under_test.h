#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/main/app_window.h"
#include "app/main/localization.h"
#include "app/main/system_tray.h"
#include "app/main/update_check.h"
#include "app/main/vpn_main_state.h"
#include "app/support/demo_controller_process.h"
#include "app/support/test_agent.h"
#include "app/views/app_view.h"
#include "engine/qt/window_frame.h"

namespace test_support {

// A page opened above the main screen in place of the server list: it closes with the server the
// test hands it ("pickButton") or with nothing ("backArrow").
class TestPageState final : public QObject {
  Q_OBJECT

 public:
  explicit TestPageState(std::optional<app::Server> initial) : initialServer(std::move(initial)) {}

  std::optional<app::Server> initialServer;
  std::optional<app::Server> pickedServer;
};

// The app's window as the program builds it, 400 x 600 and shown offscreen, over a real main
// state with a test agent and the demo controller on 127.0.0.1. The server list page is the real
// one, or the test page above.
class AppUnderTest {
 public:
  struct Options {
    QString language = QStringLiteral("en");
    nlohmann::json servers;  // the controller's; one Seoul server when empty
    nlohmann::json faults = nlohmann::json::object();
    bool realListPage = false;
  };

  explicit AppUnderTest(Options options);
  ~AppUnderTest();

  // Starts the state and waits until the connection view shows.
  void load();
  // Starts a run and stops it where the agent is asked "toggleTunnel"; then answers it.
  void startRunHeldAtTheTunnel();
  void finishRun(std::int32_t tunnelUp);

  QWidget& window() { return *window_; }
  app::AppView& view() { return *view_; }
  app::VPNMainState& state() { return *state_; }
  TestAgent& agent() { return agent_; }
  DemoControllerProcess& controller() { return *controller_; }
  app::Localization& l10n() { return l10n_; }
  // Closes of the window: the host ends the program on its last one.
  int closings() const;

 private:
  class CloseCounter;

  TestAgent agent_;
  app::Localization l10n_;
  app::RecordingSystemTray tray_;
  std::unique_ptr<DemoControllerProcess> controller_;
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<CloseCounter> closeCounter_;
  std::unique_ptr<engine::qt::WindowFrame> frame_;
  std::unique_ptr<app::AppWindow> appWindow_;
  std::unique_ptr<app::UpdateCheck> update_;
  std::unique_ptr<app::VPNMainState> state_;
  app::AppView* view_ = nullptr;
};

}  // namespace test_support
