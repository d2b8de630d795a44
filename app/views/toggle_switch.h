#pragma once

#include <QAbstractButton>

namespace app {

// An on/off switch, 44 x 24: a rounded track, the accent colour when on, and a white knob at the
// end it is switched to. Checkable: a click or Space flips it.
class ToggleSwitch final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {44, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace app
