/*
 * Helpers that let widget tests act on a window as a user would and judge its drawn pixels. Clicks
 * and waits go through QTest, so they run the real event handling. grab() yields an RGB32 image,
 * which the pixel helpers compare channel by channel through near() and saveShot() writes as a
 * PNG. A failed save is reported as a test failure, but the test goes on.
 */
#include "support/widget_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <cstdlib>

#include "app/views/app_view.h"

namespace test_support {

QRect windowRect(const QWidget* widget) {
  return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

void click(QWidget* widget) {
  clickAt(widget, widget->rect().center());
}

void clickAt(QWidget* widget, QPoint at) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

bool waitFor(const std::function<bool()>& condition) {
  return QTest::qWaitFor(condition, 15000);
}

QImage grab(QWidget* window) {
  QTest::qWait(20);  // pending layout and paints
  return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void saveShot(const QImage& image, const QString& name) {
  const QString folder = QStringLiteral(TARVONETH_SHOTS_DIR);
  QDir().mkpath(folder);
  if (!image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) {
    ADD_FAILURE() << "cannot save " << name.toStdString();
  }
}

// Each channel has to be within the tolerance by itself, and the bound is included: with 10, red
// 100 matches 110 but not 111. Alpha is not compared.
bool near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

bool anyPixelNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
  // Clipping keeps pixelColor() inside the image. An area wholly outside leaves an empty
  // rectangle, so the loops do not run and the answer is false.
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (near(image.pixelColor(x, y), colour, tolerance)) {
        return true;
      }
    }
  }
  return false;
}

double differingShare(const QImage& a, const QImage& b, int tolerance) {
  // Refusing null images here also keeps the division below from having a zero pixel count.
  if (a.size() != b.size() || a.isNull()) {
    return 1.0;
  }
  const QImage left = a.convertToFormat(QImage::Format_RGB32);
  const QImage right = b.convertToFormat(QImage::Format_RGB32);
  qint64 differing = 0;
  for (int y = 0; y < left.height(); ++y) {
    for (int x = 0; x < left.width(); ++x) {
      differing += near(left.pixelColor(x, y), right.pixelColor(x, y), tolerance) ? 0 : 1;
    }
  }
  return static_cast<double>(differing) / static_cast<double>(left.width() * left.height());
}

void loadApplicationFonts() {
  app::LoadApplicationFonts(QStringLiteral(TARVONETH_APP_ASSETS_DIR));
}

}  // namespace test_support
