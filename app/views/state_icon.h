#pragma once

#include <QWidget>

namespace app {

// A server's load in a 32 x 32 box: five bars of rising height, square-cornered, the first
// `bars` lit green and the others light grey.
class StateIcon final : public QWidget {
  Q_OBJECT

 public:
  explicit StateIcon(QWidget* parent = nullptr);

  void setBars(int bars);
  int bars() const { return bars_; }
  // Where bar `index` (0 to 4) is drawn in this widget.
  static QRect barRect(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int bars_ = 0;
};

}  // namespace app
