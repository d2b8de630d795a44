/*
 * Draws the chevron as one rounded bar painted twice, turned 45 degrees up and down about a shared
 * tip.
 */
#include "app/views/back_button.h"

#include <QPainter>

#include "app/views/keyboard_focus.h"
#include "app/views/theme.h"

namespace app {

BackButton::BackButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("backButton"));
  setAccessibleName(QStringLiteral("Back"));
  KeyboardFocus::Take(*this);
  setCursor(Qt::PointingHandCursor);
}

void BackButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::get().listText);
  // The strokes turn about the tip, at (8, 12) of the box.
  const QPointF tip = QRectF(rect()).center() + QPointF(-4, 0);
  for (const qreal angle : {-45.0, 45.0}) {
    // Without save and restore the second pass would build on the first: the tip would shift
    // twice, and -45 plus 45 would leave the bar level.
    painter.save();
    painter.translate(tip);
    painter.rotate(angle);
    painter.drawRoundedRect(QRectF(0, -1, 10, 2), 1, 1);
    painter.restore();
  }
}

}  // namespace app
