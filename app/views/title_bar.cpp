/*
 * Draws the title bar's two buttons and turns mouse input into calls on the window. A click on the
 * cross dismisses the window, and a left press on the bar itself starts a system move. The window
 * is held by a guarded pointer, so both paths check it first and do nothing once it is gone.
 */
#include "app/views/title_bar.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include "app/views/keyboard_focus.h"
#include "app/views/theme.h"

namespace app {
namespace {

// A black cross of two thin strokes, centred in a square button.
class CloseButton final : public QAbstractButton {
 public:
  explicit CloseButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("closeButton"));
    setAccessibleName(QStringLiteral("Close"));
    KeyboardFocus::Take(*this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Theme::get().cross, 1.5);
    // Flat caps add nothing to the ends, so the strokes keep their length.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    const QPointF centre = QRectF(rect()).center();
    // 7 / sqrt(2) is about 4.95 along each axis, which makes each half 7 long.
    const qreal half = 7.0 / std::sqrt(2.0);  // a 14-long stroke at 45 degrees
    painter.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
    painter.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
  }
};

// A gear of eight teeth round a ring, in the cross's colour, centred in a square button.
class SettingsButton final : public QAbstractButton {
 public:
  explicit SettingsButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("settingsButton"));
    setAccessibleName(QStringLiteral("Settings"));
    KeyboardFocus::Take(*this);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = Theme::get().cross;
    painter.translate(QRectF(rect()).center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Each tooth is drawn at the top and the painter then turned by 45 degrees; eight turns make a
    // full circle.
    for (int tooth = 0; tooth < 8; ++tooth) {
      painter.drawRoundedRect(QRectF(-1.2, -7.5, 2.4, 3.2), 0.5, 0.5);
      painter.rotate(45);
    }
    // The 1.6 pen round radius 4.5 covers 3.7 to 5.3, so the ring overlaps the teeth's inner ends
    // at 4.3 and joins them.
    painter.setPen(QPen(colour, 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), 4.5, 4.5);
  }
};

}  // namespace

TitleBar::TitleBar(AppWindow* appWindow, QWidget* parent)
    : QWidget(parent),
      appWindow_(appWindow),
      closeButton_(new CloseButton(this)),
      settingsButton_(new SettingsButton(this)) {
  setObjectName(QStringLiteral("titleBar"));
  const int height = AppWindow::titleBarHeight();
  setFixedHeight(height);
  // Both buttons are squares as high as the bar.
  settingsButton_->setFixedSize(height, height);
  closeButton_->setFixedSize(height, height);
  // Left to right, as they stand: the gear, then the cross.
  QWidget::setTabOrder(settingsButton_, closeButton_);
  connect(closeButton_, &QAbstractButton::clicked, this, [this] {
    if (appWindow_) {
      // Shift is read when the click arrives; dismiss() gets true while it is held.
      appWindow_->dismiss(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    }
  });
}

void TitleBar::setAccessibleNames(const QString& settings, const QString& close) {
  settingsButton_->setAccessibleName(settings);
  closeButton_->setAccessibleName(close);
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && appWindow_) {
    appWindow_->startSystemMove();
  }
}

void TitleBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The cross goes first because the gear is placed from its x: with a width of 400 and buttons of
  // 40, they stand at 360 and 320.
  closeButton_->move(width() - closeButton_->width(), 0);
  settingsButton_->move(closeButton_->x() - settingsButton_->width(), 0);
}

}  // namespace app
