#include "app/views/dialog_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include "app/views/keyboard_focus.h"
#include "app/views/theme.h"

namespace app {
namespace {

// The pill's padding around its text.
constexpr QMargins kAccentPadding(22, 8, 22, 8);
// The plain button's padding and its least size.
constexpr QMargins kPlainPadding(8, 6, 8, 6);
constexpr QSize kPlainLeast(100, 40);

}  // namespace

DialogButton::DialogButton(Look look, const QString& text, QWidget* parent)
    : QAbstractButton(parent), look_(look) {
  // No accessible name of its own: a screen reader reads the text, whichever language it is in.
  setText(text);
  setFont(Theme::get().font(14, look == Look::kAccent));
  KeyboardFocus::Take(*this);
  setCursor(Qt::PointingHandCursor);
  resize(sizeHint());
}

QSize DialogButton::sizeHint() const {
  const QFontMetricsF metrics(font());
  const QSize content(qCeil(metrics.horizontalAdvance(text())), qCeil(metrics.height()));
  if (look_ == Look::kAccent) {
    return content.grownBy(kAccentPadding);
  }
  return content.grownBy(kPlainPadding).expandedTo(kPlainLeast);
}

void DialogButton::paintEvent(QPaintEvent*) {
  const Theme& theme = Theme::get();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF box = QRectF(rect());
  if (look_ == Look::kAccent) {
    painter.setBrush(isDown() ? theme.accentPressed : theme.accent);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(theme.onAccent);
  } else {
    painter.fillRect(box, isDown() ? theme.plainButtonPressed : theme.plainButton);
    painter.setPen(theme.text);
  }
  painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace app
