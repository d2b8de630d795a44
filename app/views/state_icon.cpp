/*
 * Draws five bars from a stored count; setting the count schedules the repaint that reads it.
 */
#include "app/views/state_icon.h"

#include <QPainter>

#include "app/views/theme.h"

namespace app {
namespace {

constexpr int kBox = 32;
constexpr int kBarWidth = 4;
constexpr int kSpacing = 2;
constexpr int kLowest = 8;
constexpr int kRise = 5;
constexpr int kCount = 5;

}  // namespace

StateIcon::StateIcon(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("stateIcon"));
  setFixedSize(kBox, kBox);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StateIcon::setBars(int bars) {
  // A count outside 0 to 5 is pulled to the nearer end.
  bars_ = std::clamp(bars, 0, kCount);
  update();
}

// The row is 5 * 4 + 4 * 2 = 28 wide, leaving 2 on each side; bar 4 is 28 high, at x 26 and y 4.
QRect StateIcon::barRect(int index) {
  const int rowWidth = kCount * kBarWidth + (kCount - 1) * kSpacing;
  const int height = kLowest + index * kRise;
  return {(kBox - rowWidth) / 2 + index * (kBarWidth + kSpacing), kBox - height, kBarWidth, height};
}

void StateIcon::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::get();
  QPainter painter(this);
  for (int i = 0; i < kCount; ++i) {
    painter.fillRect(barRect(i), i < bars_ ? theme.barLit : theme.barUnlit);
  }
}

}  // namespace app
