#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

namespace test_support {

// The shown widget of that type and name under `root`; null when none is shown.
template <typename T = QWidget>
T* findShown(const QWidget* root, const QString& name) {
  for (T* found : root->findChildren<T*>(name)) {
    if (found->isVisible()) {
      return found;
    }
  }
  return nullptr;
}

// The widget's place in its window.
QRect windowRect(const QWidget* widget);

// Presses and releases the left button in the middle of the widget (or at `at`, in its own
// coordinates), as a user's click.
void click(QWidget* widget);
void clickAt(QWidget* widget, QPoint at);

// Runs the event loop until the condition holds (15 s at most).
bool waitFor(const std::function<bool()>& condition);

// The window's pixels as drawn now, after the pending paints.
QImage grab(QWidget* window);
// Saves a picture under the build's shots folder for a person to look at.
void saveShot(const QImage& image, const QString& name);

bool near(const QColor& a, const QColor& b, int tolerance);
// Whether any pixel of `area` is within `tolerance` of `colour` (drawn text is smoothed).
bool anyPixelNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance);

// The share (0 to 1) of pixels that differ by more than `tolerance` in some channel; images of
// different sizes differ everywhere.
double differingShare(const QImage& a, const QImage& b, int tolerance);

// Loads the application's fonts as the program does (Pretendard the default family).
void loadApplicationFonts();

}  // namespace test_support
