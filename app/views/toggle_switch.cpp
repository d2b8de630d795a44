/*
 * Paints a checkable button as a switch, its colour and knob position both taken from the checked
 * state.
 */
#include "app/views/toggle_switch.h"

#include <QPainter>

#include "app/views/keyboard_focus.h"
#include "app/views/theme.h"

namespace app {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  KeyboardFocus::Take(*this);
  setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::get();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  painter.setPen(Qt::NoPen);
  painter.setBrush(isChecked() ? theme.accent : theme.plainButton);
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  // In the 44 x 24 widget the track is 42 x 22 and the knob 18, 2 inside the track: its left edge
  // is at 3 when off and 23 when on.
  const qreal knob = track.height() - 4;
  const qreal left = isChecked() ? track.right() - 2 - knob : track.left() + 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme.onAccent);
  painter.drawEllipse(QRectF(left, track.top() + 2, knob, knob));
}

}  // namespace app
