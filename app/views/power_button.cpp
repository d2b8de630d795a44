/*
 * Shows the connection as a power image with a ring running over it. setState sets the image,
 * whether a press is taken and the ring together; setRecovering afterwards turns the ring alone.
 * Painting depends only on connected_, so the image changes with the repaint that update() asks
 * for.
 */
#include "app/views/power_button.h"

#include <QPainter>

#include "app/views/keyboard_focus.h"
#include "app/views/theme.h"
#include "app/views/view_assets.h"

namespace app {
namespace {

constexpr int kSize = 200;

}  // namespace

PowerButton::PowerButton(const QString& assetsPath, QWidget* parent)
    : QAbstractButton(parent),
      on_(LoadUiImage(assetsPath, QStringLiteral("assets/ui/power-on.png"))),
      off_(LoadUiImage(assetsPath, QStringLiteral("assets/ui/power-off.png"))),
      ring_(new BusyRing(BusyRing::Look::kArc, Theme::get().accent, this)) {
  setObjectName(QStringLiteral("powerButton"));
  KeyboardFocus::Take(*this);
  setFixedSize(kSize, kSize);
  ring_->setObjectName(QStringLiteral("connectingRing"));
  ring_->setGeometry(rect());
  setState(false, false);
}

void PowerButton::setState(bool connected, bool connecting) {
  connected_ = connected;
  setEnabled(!connecting);
  setCursor(connecting ? Qt::ArrowCursor : Qt::PointingHandCursor);
  setAccessibleName(connected ? disconnectName_ : connectName_);
  ring_->setRunning(connecting);
  update();
}

void PowerButton::setRecovering(bool recovering) {
  // Disabled means a connect or disconnect is running and owns the ring, so a recovery change is
  // dropped then. The next setState sets the ring from connecting alone.
  if (isEnabled()) {
    ring_->setRunning(recovering);
  }
}

void PowerButton::setActionNames(const QString& connect, const QString& disconnect) {
  connectName_ = connect;
  disconnectName_ = disconnect;
  setAccessibleName(connected_ ? disconnectName_ : connectName_);
}

void PowerButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The empty source rectangle stands for the whole pixmap.
  painter.drawPixmap(QRectF(rect()), connected_ ? on_ : off_, QRectF());
}

}  // namespace app
