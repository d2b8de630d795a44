#pragma once

#include <QAbstractButton>

namespace app {

// A page's way back: a left-pointing chevron of two short strokes meeting at its tip, in a
// 24 x 24 box centred in the button.
class BackButton final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit BackButton(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace app
