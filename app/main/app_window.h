#pragma once

#include <QObject>
#include <QPointer>

#include "engine/qt/window_frame.h"

namespace app {

// The window-control object the views use: show, hide and close the main window, and move it
// from the title bar. Where there is no system tray, the window is never hidden or minimized:
// nothing could bring a hidden window back, and whether a taskbar could bring a minimized one
// back cannot be known (a Wayland compositor may have none), so it stays in place.
class AppWindow final : public QObject {
  Q_OBJECT

 public:
  explicit AppWindow(engine::qt::WindowFrame* frame, QObject* parent = nullptr)
      : QObject(parent), frame_(frame) {}

  void show();
  void hide();
  void close();
  void minimize();
  // The title bar's cross: to the tray; without one the window stays and says how to quit
  // (keptOpen). With `quit`, the program ends, as the tray's "Exit" ends it.
  void dismiss(bool quit);

  // Whether a system tray holds the program's icon (set once the tray is set up).
  void setHasTray(bool hasTray) { hasTray_ = hasTray; }
  bool hasTray() const { return hasTray_; }
  void startSystemMove();
  static int titleBarHeight() { return engine::qt::WindowFrame::kTitleBarHeight; }

 signals:
  // close() was asked: the program ends.
  void closing();
  // The cross left the window in place, as there is no tray to hide it in.
  void keptOpen();

 private:
  QPointer<engine::qt::WindowFrame> frame_;
  bool hasTray_ = true;
};

}  // namespace app
