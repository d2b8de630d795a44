#include "app/views/keyboard_focus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "app/views/theme.h"

namespace app {
namespace {

constexpr int kGap = 3;

// The ring: a rounded outline a little outside the focused widget, as round as its shorter side
// allows (a circle round the power button, a pill round a row).
class Ring final : public QWidget {
 public:
  explicit Ring(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("focusRing"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::get().selection, 2));
    painter.setBrush(Qt::NoBrush);
    const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = std::min(shape.width(), shape.height()) / 2;
    painter.drawRoundedRect(shape, radius, radius);
  }
};

}  // namespace

KeyboardFocus::KeyboardFocus(QWidget* window)
    : QObject(window), window_(window), ring_(new Ring(window)) {
  ring_->hide();
  qApp->installEventFilter(this);
}

void KeyboardFocus::Take(QAbstractButton& button) {
  button.setFocusPolicy(Qt::TabFocus);
}

bool KeyboardFocus::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the application passes here: the few kinds that matter are picked first.
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
      break;
    default:
      return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || !window_ || widget->window() != window_->window() || widget == ring_) {
    return false;
  }
  switch (event->type()) {
    case QEvent::FocusIn: {
      // Only what Tab can reach is ringed: never the window or a page that holds the focus
      // for a moment. A move by Tab is always shown; one the window made (a page that opened
      // or closed) only while the keyboard is in use.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      const bool shown =
          byKeyboard_ || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
      ringAround(shown && (widget->focusPolicy() & Qt::TabFocus) != 0 ? widget : nullptr);
      break;
    }
    case QEvent::MouseButtonPress:
      // The mouse in use: no ring until a key is pressed again.
      byKeyboard_ = false;
      ringAround(nullptr);
      break;
    case QEvent::FocusOut:
      if (widget == target_) {
        ringAround(nullptr);
      }
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
      if (widget == target_ || (target_ && widget->isAncestorOf(target_))) {
        placeRing();
      }
      break;
    case QEvent::KeyPress: {
      if (!byKeyboard_) {
        byKeyboard_ = true;
        QWidget* focus = QApplication::focusWidget();
        if (focus != nullptr && focus->window() == window_->window() &&
            (focus->focusPolicy() & Qt::TabFocus) != 0) {
          ringAround(focus);
        }
      }
      const int key = static_cast<QKeyEvent*>(event)->key();
      auto* button = qobject_cast<QAbstractButton*>(widget);
      if ((key == Qt::Key_Return || key == Qt::Key_Enter) && button != nullptr &&
          button->hasFocus() && button->isEnabled()) {
        button->click();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return false;
}

void KeyboardFocus::ringAround(QWidget* target) {
  target_ = target;
  placeRing();
}

void KeyboardFocus::placeRing() {
  if (!ring_ || !window_) {
    return;
  }
  if (!target_ || !target_->isVisible()) {
    ring_->hide();
    return;
  }
  const QPoint origin = target_->mapTo(window_, QPoint(0, 0));
  ring_->setGeometry(QRect(origin, target_->size()).adjusted(-kGap, -kGap, kGap, kGap));
  ring_->show();
  ring_->raise();
  ring_->update();
}

}  // namespace app
