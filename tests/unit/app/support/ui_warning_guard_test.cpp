// Which messages fail a UI test: the UI layer's warnings and errors, not Qt's platform ones and
// not debug or info lines.
#include "app/support/ui_warning_guard.h"

#include <gtest/gtest.h>

namespace {

// The first six rows have the category "default", so their text alone must give them away; the
// views row has no known prefix and counts by its category. The two platform rows are warnings
// that match neither. The last row starts with `QWidget::` and still is no problem, because the
// debug level is ruled out before the text is looked at.
TEST(UiWarningGuard, TellsTheUiLayersProblemsFromEverythingElse) {
  const struct {
    QtMsgType type;
    const char* category;
    const char* message;
    bool problem;
  } cases[] = {
      {QtWarningMsg, "default", "QWidget::repaint: Recursive repaint detected", true},
      {QtWarningMsg, "default", "QPainter::begin: Paint device returned engine == 0", true},
      {QtWarningMsg, "default", "QLayout: Attempting to add QLayout \"\" to QWidget \"\"", true},
      {QtWarningMsg, "default", "QPixmap::scaled: Pixmap is a null pixmap", true},
      {QtWarningMsg, "default", "QImage::pixel: coordinate (400,0) out of range", true},
      {QtWarningMsg, "default", "QObject::connect: No such signal app::X::y()", true},
      {QtCriticalMsg, "tarvoneth.app.views", "cannot read the image assets/ui/power-on.png", true},
      {QtWarningMsg, "qt.qpa.xcb", "QXcbConnection: XCB error: 3 (BadWindow)", false},
      {QtWarningMsg, "qt.qpa.fonts", "Populating font family aliases took 60 ms", false},
      {QtInfoMsg, "tarvoneth.screen", "status: VPN Connected", false},
      {QtDebugMsg, "default", "QWidget::something printed at debug level", false},
  };
  // Asks the classifier directly, so no message is printed and no handler has to be installed.
  for (const auto& c : cases) {
    EXPECT_EQ(test_support::IsUiLayerProblem(c.type, c.category, QString::fromUtf8(c.message)),
              c.problem)
        << c.category << ": " << c.message;
  }
}

}  // namespace
