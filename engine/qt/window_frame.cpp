#include "engine/qt/window_frame.h"

#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace engine::qt {

WindowFrame::WindowFrame(QWidget* window, QObject* parent) : QObject(parent), window_(window) {
  window_->setWindowFlags(window_->windowFlags() | Qt::FramelessWindowHint | Qt::Window);
}

void WindowFrame::WhenReady(std::function<void()> ready) {
  QTimer::singleShot(0, this, [this, ready = std::move(ready)] {
    if (window_) {
      window_->winId();  // makes the native window without showing it
      ready();
    }
  });
}

void WindowFrame::SetMinimumSize(QSize size) {
  if (window_) {
    window_->setMinimumSize(size);
  }
}

void WindowFrame::SetMaximumSize(QSize size) {
  if (window_) {
    window_->setMaximumSize(size);
  }
}

void WindowFrame::SetSize(QSize size) {
  if (window_) {
    window_->resize(size);
    if (aligned_) {
      Place();
    }
  }
}

void WindowFrame::SetAlignment(Alignment alignment) {
  alignment_ = alignment;
  aligned_ = true;
  Place();
}

void WindowFrame::Place() {
  if (!window_) {
    return;
  }
  const QScreen* screen = window_->screen();
  if (screen == nullptr) {
    return;
  }
  const QRect area = screen->availableGeometry();
  const QSize size = window_->size();
  int x = area.left() + (area.width() - size.width()) / 2;
  int y = area.top() + (area.height() - size.height()) / 2;
  switch (alignment_) {
    case Alignment::kTopLeft:
      x = area.left();
      y = area.top();
      break;
    case Alignment::kTopRight:
      x = area.right() + 1 - size.width();
      y = area.top();
      break;
    case Alignment::kBottomLeft:
      x = area.left();
      y = area.bottom() + 1 - size.height();
      break;
    case Alignment::kBottomRight:
      x = area.right() + 1 - size.width();
      y = area.bottom() + 1 - size.height();
      break;
    case Alignment::kCenter:
      break;
  }
  window_->move(x, y);
}

void WindowFrame::Show() {
  if (window_) {
    window_->show();
    window_->raise();
    window_->activateWindow();
  }
}

void WindowFrame::Hide() {
  if (window_) {
    window_->hide();
  }
}

void WindowFrame::Close() {
  if (window_) {
    window_->close();
  }
}

void WindowFrame::StartSystemMove() {
  if (window_ && window_->windowHandle() != nullptr) {
    window_->windowHandle()->startSystemMove();
  }
}

bool WindowFrame::visible() const {
  return window_ && window_->isVisible();
}

}  // namespace engine::qt
