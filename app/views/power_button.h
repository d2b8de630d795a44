#pragma once

#include <QAbstractButton>
#include <QPixmap>

#include "app/views/busy_ring.h"

namespace app {

// The power area, 200 x 200: the power image (on while connected, off otherwise) as a button
// with no press highlight. While a connect or disconnect runs it cannot be pressed and a thin
// ring turns over the image.
class PowerButton final : public QAbstractButton {
  Q_OBJECT

 public:
  PowerButton(const QString& assetsPath, QWidget* parent = nullptr);

  void setState(bool connected, bool connecting);
  // The ring turns while the tunnel is being brought back; the button still takes a press.
  void setRecovering(bool recovering);
  // What a screen reader calls it: the action a press takes (connect or disconnect).
  void setActionNames(const QString& connect, const QString& disconnect);
  bool showsConnected() const { return connected_; }
  const BusyRing& ring() const { return *ring_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap on_;
  QPixmap off_;
  bool connected_ = false;
  QString connectName_ = QStringLiteral("Connect");
  QString disconnectName_ = QStringLiteral("Disconnect");
  BusyRing* ring_;
};

}  // namespace app
