#pragma once

#include <QObject>
#include <QPointer>

#include "engine/qt/window_frame.h"

namespace app {

// The window-control object the views use: show, hide and close the main window, and move it
// from the title bar.
class AppWindow final : public QObject {
  Q_OBJECT

 public:
  explicit AppWindow(engine::qt::WindowFrame* frame, QObject* parent = nullptr)
      : QObject(parent), frame_(frame) {}

  void show();
  void hide();
  void close();
  void startSystemMove();
  static int titleBarHeight() { return engine::qt::WindowFrame::kTitleBarHeight; }

 private:
  QPointer<engine::qt::WindowFrame> frame_;
};

}  // namespace app
