#include "app/views/busy_ring.h"

#include <QPainter>
#include <QtMath>

namespace app {
namespace {

constexpr int kTurnMs = 1200;
constexpr int kDots = 8;

}  // namespace

BusyRing::BusyRing(Look look, QColor colour, QWidget* parent)
    : QWidget(parent), look_(look), colour_(colour) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  turning_.setStartValue(0.0);
  turning_.setEndValue(360.0);
  turning_.setDuration(kTurnMs);
  turning_.setLoopCount(-1);
  connect(&turning_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  setVisible(false);
}

void BusyRing::setRunning(bool running) {
  running_ = running;
  // A stopped indicator is not shown at all, so nothing of it stays on screen or ticks.
  setVisible(running);
  follow();
}

void BusyRing::follow() {
  const bool turn = running_ && isVisible();
  if (turn && !isTurning()) {
    turning_.start();
  } else if (!turn && isTurning()) {
    turning_.stop();
  }
}

void BusyRing::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  follow();
}

void BusyRing::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  follow();
}

void BusyRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  const qreal angle = turning_.currentValue().toReal();
  painter.translate(box.center());
  painter.rotate(angle);
  if (look_ == Look::kArc) {
    // A thin ring (stroke 1.0) three quarters round, just inside the widget.
    QPen pen(colour_, 1.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal radius = box.width() / 2 - 1;
    // Clockwise from three o'clock, as a canvas arc from 0 to 1.5 pi.
    painter.drawArc(QRectF(-radius, -radius, 2 * radius, 2 * radius), 0, -270 * 16);
    return;
  }
  painter.setPen(Qt::NoPen);
  const qreal dot = box.width() / 6;
  const qreal radius = box.width() / 2 - dot / 2;
  for (int i = 0; i < kDots; ++i) {
    QColor shade = colour_;
    shade.setAlphaF(0.25f + 0.75f * static_cast<float>(i) / (kDots - 1));
    painter.setBrush(shade);
    const qreal at = qDegreesToRadians(360.0 * i / kDots);
    painter.drawEllipse(QPointF(radius * std::cos(at), radius * std::sin(at)), dot / 2, dot / 2);
  }
}

}  // namespace app
