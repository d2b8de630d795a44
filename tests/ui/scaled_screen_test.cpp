// The window on a screen scaled to 200 % (a 2560 x 1600 Xvfb screen, QT_SCALE_FACTOR=2, the xcb
// platform): the power button and the chosen server's flag, as the X server shows them, match
// rsvg-convert's renderings of their SVGs at the device size, so they come from the 2x images
// and are not a 1x image blown up. The window's picture is kept for the README.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include "app/main/list_test_support.h"
#include "support/app_under_test.h"
#include "support/widget_probe.h"

namespace {

using test_support::AppUnderTest;

// The share of pixels that may differ. The power button is drawn from its 400 px rendering 1:1
// (none differ); from the 200 px one blown up, about 1.6 % do. The flag is scaled from 64 x 48 to
// 56 x 42 (about 1 % differ); blown up from 32 x 24, about 14 % do.
constexpr double kPowerShare = 0.005;
constexpr double kFlagShare = 0.05;

// rsvg-convert's rendering of an SVG at a size, as the test's reference.
QImage Render(const QString& svg, QSize size, const QTemporaryDir& folder) {
  const QString png = folder.filePath(QStringLiteral("reference.png"));
  QProcess rsvg;
  rsvg.start(QStringLiteral("rsvg-convert"),
             {QStringLiteral("-w"), QString::number(size.width()), QStringLiteral("-h"),
              QString::number(size.height()), QStringLiteral("-o"), png, svg});
  EXPECT_TRUE(rsvg.waitForFinished(30000) && rsvg.exitCode() == 0)
      << rsvg.errorString().toStdString();
  return QImage(png).convertToFormat(QImage::Format_ARGB32);
}

// The share of the reference's opaque pixels that the screen shows differently (by more than
// `tolerance` in a channel), the screen's area starting at `origin`.
double Differing(const QImage& screen, QPoint origin, const QImage& reference, int tolerance) {
  int opaque = 0;
  int differing = 0;
  for (int y = 0; y < reference.height(); ++y) {
    for (int x = 0; x < reference.width(); ++x) {
      const QColor wanted = reference.pixelColor(x, y);
      if (wanted.alpha() < 255) {
        continue;
      }
      ++opaque;
      differing += !test_support::near(screen.pixelColor(origin + QPoint(x, y)), wanted, tolerance);
    }
  }
  return opaque == 0 ? 1.0 : double(differing) / opaque;
}

TEST(ScaledScreen, ThePowerButtonAndTheFlagAreAsSharpAsTheirSvgsAt200Percent) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0) << "QT_SCALE_FACTOR=2";
  AppUnderTest::Options options;
  options.servers = {test_support::DemoServer("1", "Seoul", "kr", 4)};
  AppUnderTest app(options);
  app.load();
  app::ConnectionView* connection = app.view().mainPage()->connectionView();
  ASSERT_NE(connection, nullptr);
  QTemporaryDir folder;
  const QImage power =
      Render(QStringLiteral(TARVONETH_SOURCE_DIR "/assets/ui/power-off.svg"), {400, 400}, folder);
  const QPoint powerAt = test_support::windowRect(connection->powerButton()).topLeft() * 2;

  // What the X server shows, in device pixels, once it has the connection view's paint.
  QImage screen;
  double powerDiffers = 1;
  test_support::waitFor([&] {
    screen = app.window().screen()->grabWindow(app.window().winId()).toImage();
    screen = screen.convertToFormat(QImage::Format_ARGB32);
    powerDiffers = screen.size() == QSize(800, 1200) ? Differing(screen, powerAt, power, 16) : 1;
    return powerDiffers < kPowerShare;
  });
  ASSERT_EQ(screen.size(), QSize(800, 1200));
  test_support::saveShot(screen, QStringLiteral("scaled-200"));
  RecordProperty("power_button_differing", std::to_string(powerDiffers));
  EXPECT_LT(powerDiffers, kPowerShare) << "the power button";

  // The flag fills its frame's inside (28 x 20 from (17, 16) of the row): 4:3 scaled to its
  // width, 56 x 42 device pixels, with a pixel row cut at the top and at the bottom.
  const QImage flag =
      Render(QStringLiteral(TARVONETH_NPM_DIR "/flag-icons/flags/4x3/kr.svg"), {56, 42}, folder)
          .copy(0, 1, 56, 40);
  const QPoint flagAt =
      (test_support::windowRect(connection->serverRow()).topLeft() + QPoint(17, 16)) * 2;
  const double flagDiffers = Differing(screen, flagAt, flag, 48);
  RecordProperty("flag_differing", std::to_string(flagDiffers));
  EXPECT_LT(flagDiffers, kFlagShare) << "the flag";
}

}  // namespace
