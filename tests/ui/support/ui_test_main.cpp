// The entry of the window's test programs: Qt's offscreen platform (also when the build lists
// the tests), the warning guard of the UI layer, the application's fonts.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/support/ui_warning_guard.h"
#include "support/widget_probe.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  // The host quits when its last window closes; here the tests count the closes instead.
  QApplication::setQuitOnLastWindowClosed(false);
  test_support::InstallUiWarningGuard();
  test_support::loadApplicationFonts();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
