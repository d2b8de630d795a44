#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace app {

// An indeterminate progress indicator that fills its widget: a thin turning arc (the power
// button's ring), or a turning circle of dots (the small indicators). It turns only while it is
// running and shown, so a hidden window or a finished wait costs nothing.
class BusyRing final : public QWidget {
  Q_OBJECT

 public:
  enum class Look { kArc, kDots };

  BusyRing(Look look, QColor colour, QWidget* parent = nullptr);

  void setRunning(bool running);
  bool isRunning() const { return running_; }
  // Whether it is turning now (running, and its window shown).
  bool isTurning() const { return turning_.state() == QAbstractAnimation::Running; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void follow();

  Look look_;
  QColor colour_;
  bool running_ = false;
  QVariantAnimation turning_;
};

}  // namespace app
