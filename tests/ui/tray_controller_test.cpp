// The tray's menu, icon and events through the real tray facility (offscreen there is no
// system tray: the menu and the events still work, and the window stays the way in).
#include "app/main/tray_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "engine/qt/window_frame.h"

namespace {

class TrayControllerTest : public ::testing::Test {
 protected:
  QWidget window;
  engine::qt::WindowFrame frame{&window};
  app::AppWindow appWindow{&frame};
  engine::qt::TrayIcon tray;
  int toggles = 0;
  app::TrayController controller{&tray, &appWindow, "/assets", [this] { ++toggles; }};
};

TEST_F(TrayControllerTest, StartsWithShowHideExitAndFollowsTheTunnel) {
  controller.initSystemTray();
  EXPECT_EQ(tray.menuLabels(), (QStringList{"Show", "Hide", "Exit"}));
  EXPECT_EQ(controller.icon(), "assets/try_off.ico");

  controller.SetMenu({"Disconnect", "", "Show", "Hide", "Exit"});
  controller.SetIcon("assets/try_on.ico");
  EXPECT_EQ(tray.menuLabels(), (QStringList{"Disconnect", "", "Show", "Hide", "Exit"}));
  EXPECT_EQ(controller.icon(), "assets/try_on.ico");
  EXPECT_TRUE(tray.TriggerMenuItem("Disconnect"));
  EXPECT_EQ(toggles, 1);
}

TEST_F(TrayControllerTest, ClickAndShowBringTheWindowBackAndNeverHideIt) {
  controller.initSystemTray();
  window.show();
  controller.HandleEvent("click");
  EXPECT_TRUE(window.isVisible()) << "a click never hides the window";

  ASSERT_TRUE(tray.TriggerMenuItem("Hide"));
  EXPECT_FALSE(window.isVisible());
  controller.HandleEvent("click");
  EXPECT_TRUE(window.isVisible());

  window.hide();
  ASSERT_TRUE(tray.TriggerMenuItem("Show"));
  EXPECT_TRUE(window.isVisible());
  controller.HandleEvent("double-click");  // any other event does nothing
  EXPECT_TRUE(window.isVisible());
}

TEST_F(TrayControllerTest, ExitClosesTheWindowWithoutADisconnect) {
  controller.initSystemTray();
  window.show();
  bool closed = false;
  struct CloseWatcher : QObject {
    bool* closed;
    explicit CloseWatcher(bool* c) : closed(c) {}
    bool eventFilter(QObject*, QEvent* event) override {
      *closed = *closed || event->type() == QEvent::Close;
      return false;
    }
  } watcher(&closed);
  window.installEventFilter(&watcher);
  ASSERT_TRUE(tray.TriggerMenuItem("Exit"));
  EXPECT_TRUE(closed);
  EXPECT_EQ(toggles, 0) << "the UI runs no disconnect; the host's shutdown does";
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
