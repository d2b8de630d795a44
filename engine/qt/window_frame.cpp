/*
 * Keeps the main window's size limits and alignment and passes the window operations on to the
 * native window layer. Once an alignment has been set, each later SetSize places the window again.
 * The widget is held by a guarded pointer, so calls made after its deletion no longer reach a
 * window.
 */
#include "engine/qt/window_frame.h"

#include <QTimer>

#include "engine/qt/native_window.h"

namespace engine::qt {

WindowFrame::WindowFrame(QWidget* window, QObject* parent) : QObject(parent), window_(window) {
  window_->setWindowFlags(window_->windowFlags() | Qt::FramelessWindowHint | Qt::Window);
  native_window::ApplyFrameStyle(*window_);
}

void WindowFrame::WhenReady(std::function<void()> ready) {
  // The timer is bound to this object, so `ready` is dropped if the frame goes first, and the
  // check inside covers a widget deleted meanwhile.
  QTimer::singleShot(0, this, [this, ready = std::move(ready)] {
    if (window_) {
      window_->winId();  // makes the native window without showing it
      ready();
    }
  });
}

void WindowFrame::SetMinimumSize(QSize size) {
  // Stored as well as passed on, because SetSize clamps to it; a window already smaller is not
  // resized here.
  minimum_ = size;
  if (window_) {
    native_window::SetSizeLimits(*window_, minimum_, maximum_);
  }
}

void WindowFrame::SetMaximumSize(QSize size) {
  maximum_ = size;
  if (window_) {
    native_window::SetSizeLimits(*window_, minimum_, maximum_);
  }
}

void WindowFrame::SetSize(QSize size) {
  if (window_) {
    // With limits of 300 and 500, a width of 200 becomes 300 and 800 becomes 500. The maximum is
    // applied last, so it wins if the two conflict.
    native_window::Resize(*window_, size.expandedTo(minimum_).boundedTo(maximum_));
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

QPoint WindowFrame::AlignedOrigin(QRect area, QSize size, Alignment alignment) {
  const int left = area.left();
  const int top = area.top();
  // QRect's right() is left + width - 1, hence the 1 added back: in an area 1920 wide from 0, a
  // window 400 wide starts at 1520.
  const int right = area.right() + 1 - size.width();
  const int bottom = area.bottom() + 1 - size.height();
  switch (alignment) {
    case Alignment::kTopLeft:
      return {left, top};
    case Alignment::kTopRight:
      return {right, top};
    case Alignment::kBottomLeft:
      return {left, bottom};
    case Alignment::kBottomRight:
      return {right, bottom};
    case Alignment::kCenter:
      break;
  }
  return {left + (area.width() - size.width()) / 2, top + (area.height() - size.height()) / 2};
}

void WindowFrame::Place() {
  if (!window_) {
    return;
  }
  const QRect area = native_window::WorkArea(*window_);
  // Without a known work area the window stays where it is.
  if (area.isEmpty()) {
    return;
  }
  native_window::Move(*window_,
                      AlignedOrigin(area, native_window::FrameSize(*window_), alignment_));
}

void WindowFrame::Show() {
  if (window_) {
    native_window::Show(*window_);
  }
}

void WindowFrame::Hide() {
  if (window_) {
    native_window::Hide(*window_);
  }
}

void WindowFrame::Minimize() {
  if (window_) {
    native_window::Minimize(*window_);
  }
}

void WindowFrame::Close() {
  if (window_) {
    native_window::Close(*window_);
  }
}

void WindowFrame::StartSystemMove() {
  if (window_) {
    native_window::StartSystemMove(*window_);
  }
}

bool WindowFrame::visible() const {
  return window_ && native_window::Visible(*window_);
}

}  // namespace engine::qt
