/*
 * Maps the window operations onto plain QWidget calls, since here the widget is itself the
 * top-level window. Steps that this platform does not need are empty functions. No state is kept
 * between calls.
 */
#include "engine/qt/native_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace engine::qt::native_window {

NativeWindow ViewOf(QWidget& widget) {
  return &widget;
}

void AdoptHostParent(QWidget&) {}

unsigned MonitorDpi(NativeMonitor) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Taken from the primary screen whatever monitor is passed: a ratio of 1.5 gives 144.
  return screen ? static_cast<unsigned>(96.0 * screen->devicePixelRatio()) : 96u;
}

void ApplyFrameStyle(QWidget&) {}

void SetSizeLimits(QWidget& widget, QSize minimum, QSize maximum) {
  widget.setMinimumSize(minimum);
  widget.setMaximumSize(maximum);
}

void Resize(QWidget& widget, QSize size) {
  widget.resize(size);
}

QSize FrameSize(const QWidget& widget) {
  return widget.size();
}

QRect WorkArea(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  // Leaves out space reserved by panels; a null rectangle when there is no screen.
  return screen ? screen->availableGeometry() : QRect();
}

void Move(QWidget& widget, QPoint origin) {
  widget.move(origin);
}

void Show(QWidget& widget) {
  widget.show();
  // show() alone does not lift a window that is already visible.
  widget.raise();
  widget.activateWindow();
}

void Hide(QWidget& widget) {
  widget.hide();
}

void Minimize(QWidget& widget) {
  widget.showMinimized();
}

void Close(QWidget& widget) {
  widget.close();
}

void StartSystemMove(QWidget& widget) {
  // The handle is null until the native window has been created.
  if (widget.windowHandle() != nullptr) {
    widget.windowHandle()->startSystemMove();
  }
}

bool Visible(const QWidget& widget) {
  return widget.isVisible();
}

}  // namespace engine::qt::native_window
