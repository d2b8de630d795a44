#pragma once

#include <QLabel>
#include <QWidget>

#include "app/views/busy_ring.h"

namespace app {

// Shown while the first server list is fetched: "Fetching the server list" and a small turning
// indicator, one row centred in the view.
class LoadingView final : public QWidget {
  Q_OBJECT

 public:
  LoadingView(const QString& text, QWidget* parent = nullptr);

  // False when nothing is under way any more (a failed load waits behind its dialog).
  void setAnimating(bool animating);

  const QLabel& label() const { return *label_; }
  const BusyRing& indicator() const { return *indicator_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* label_;
  BusyRing* indicator_;
};

}  // namespace app
