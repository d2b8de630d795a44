#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

namespace app {

// The window by keyboard: Tab and Shift+Tab move through the buttons that take keyboard focus
// (a click never moves the focus), a ring in the selection colour shows wherever the focus is
// while the keyboard is in use (moved by Tab, placed on a page that opened, given back when one
// closed; a click puts the ring away until the next key), and Enter or Return presses the
// focused button as Space does. One per window; it watches the application's events.
class KeyboardFocus final : public QObject {
  Q_OBJECT

 public:
  explicit KeyboardFocus(QWidget* window);

  // Lets Tab reach the button.
  static void Take(QAbstractButton& button);
  // The widget the ring is drawn round, or null.
  QWidget* ringTarget() const { return target_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ringAround(QWidget* target);
  void placeRing();

  QPointer<QWidget> window_;
  QPointer<QWidget> ring_;
  QPointer<QWidget> target_;
  // Whether the keyboard was used last (rather than the mouse).
  bool byKeyboard_ = true;
};

}  // namespace app
