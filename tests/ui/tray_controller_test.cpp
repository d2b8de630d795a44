// The tray's menu, icon and events through the real tray facility (offscreen there is no
// system tray: the menu and the events still work, and the window stays the way in).
#include "app/main/tray_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "engine/qt/window_frame.h"

namespace {

// Notes whether the window was asked to close.
struct CloseWatcher : QObject {
  bool closed = false;
  bool eventFilter(QObject*, QEvent* event) override {
    closed = closed || event->type() == QEvent::Close;
    return false;
  }
};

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
  CloseWatcher watcher;
  window.installEventFilter(&watcher);
  ASSERT_TRUE(tray.TriggerMenuItem("Exit"));
  EXPECT_TRUE(watcher.closed);
  EXPECT_EQ(toggles, 0) << "the UI runs no disconnect; the host's shutdown does";
}

// The title bar's cross: hidden in a tray that holds the icon; without one the window stays
// where it is (a hidden window could not come back, and no taskbar may take a minimized one)
// and says how to quit; with Shift the program's end in either case.
TEST_F(TrayControllerTest, TheCrossHidesInTheTrayStaysWithoutOneAndQuitsWithShift) {
  CloseWatcher watcher;
  window.installEventFilter(&watcher);
  int keptOpen = 0;
  QObject::connect(&appWindow, &app::AppWindow::keptOpen, [&keptOpen] { ++keptOpen; });
  const auto showAgain = [this] {
    frame.Show();
    window.showNormal();
  };
  struct Case {
    bool hasTray;
    bool quit;
    bool visible;
    bool closed;
    bool keptOpen;
  };
  for (const Case& c :
       {Case{true, false, false, false, false}, Case{false, false, true, false, true},
        Case{false, true, false, true, false}, Case{true, true, false, true, false}}) {
    showAgain();
    watcher.closed = false;
    keptOpen = 0;
    appWindow.setHasTray(c.hasTray);
    appWindow.dismiss(c.quit);
    EXPECT_EQ(window.isVisible(), c.visible) << c.hasTray << c.quit;
    EXPECT_FALSE(window.isMinimized()) << c.hasTray << c.quit;
    EXPECT_EQ(watcher.closed, c.closed) << c.hasTray << c.quit;
    EXPECT_EQ(keptOpen, c.keptOpen ? 1 : 0) << c.hasTray << c.quit;
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
