#pragma once

#include <QObject>
#include <QPointer>

#include "engine/qt/window_frame.h"

namespace app {

// The window-control object the views use: show, hide and close the main window, and move it
// from the title bar.
class AppWindow final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int titleBarHeight READ titleBarHeight CONSTANT)

 public:
  explicit AppWindow(engine::qt::WindowFrame* frame, QObject* parent = nullptr)
      : QObject(parent), frame_(frame) {}

  Q_INVOKABLE void show();
  Q_INVOKABLE void hide();
  Q_INVOKABLE void close();
  Q_INVOKABLE void startSystemMove();
  int titleBarHeight() const { return engine::qt::WindowFrame::kTitleBarHeight; }

 private:
  QPointer<engine::qt::WindowFrame> frame_;
};

}  // namespace app
