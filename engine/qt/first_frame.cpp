/*
 * Waits for a window's first paint with an event filter on the whole application, then runs a
 * callback once. The paint and the optional time limit both lead to Run, and whichever gets there
 * first wins. The waiting object is a child of the widget, so destroying the widget cancels both.
 */
#include "engine/qt/first_frame.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <utility>

namespace engine::qt {
namespace {

class FirstFrame final : public QObject {
 public:
  FirstFrame(QWidget* widget, std::function<void()> drawn,
             std::optional<std::chrono::milliseconds> limit)
      : QObject(widget), widget_(widget), drawn_(std::move(drawn)) {
    qApp->installEventFilter(this);
    if (limit) {
      QTimer::singleShot(*limit, this, &FirstFrame::Run);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == widget_->window()) {
      qApp->removeEventFilter(this);
      // The filter sees the event before the widget has painted, hence the zero timer.
      QTimer::singleShot(0, this, &FirstFrame::Run);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void Run() {
    qApp->removeEventFilter(this);
    if (drawn_) {
      // Emptied before the call, so a second Run, even one from a nested event loop, finds nothing
      // to do.
      std::exchange(drawn_, nullptr)();
      deleteLater();
    }
  }

  QWidget* widget_;
  std::function<void()> drawn_;
};

}  // namespace

void WhenFirstDrawn(QWidget* widget, std::function<void()> drawn,
                    std::optional<std::chrono::milliseconds> limit) {
  new FirstFrame(widget, std::move(drawn), limit);
}

}  // namespace engine::qt
