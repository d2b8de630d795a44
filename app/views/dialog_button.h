#pragma once

#include <QAbstractButton>

namespace app {

// A dialog's button: the accent pill (white bold text on teal, darker while pressed) or the
// plain grey button of the update dialog.
class DialogButton final : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Look { kAccent, kPlain };

  DialogButton(Look look, const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Look look_;
};

}  // namespace app
