#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>

namespace engine::qt {

// The window-frame facility: the main window without a system frame, hidden until the app shows
// it, with fixed size limits and placement in a corner of its screen's work area. The main window
// is the engine's widget on Linux and the host's native window that holds it on Windows
// (engine/qt/native_window.h).
class WindowFrame final : public QObject {
  Q_OBJECT

 public:
  enum class Alignment { kTopLeft, kTopRight, kCenter, kBottomLeft, kBottomRight };

  explicit WindowFrame(QWidget* window, QObject* parent = nullptr);

  // Runs `ready` in a later turn, once the native window exists.
  void WhenReady(std::function<void()> ready);
  void SetMinimumSize(QSize size);
  void SetMaximumSize(QSize size);
  void SetSize(QSize size);
  // Places the window in that corner of the available geometry of the screen that holds it.
  void SetAlignment(Alignment alignment);
  void Show();
  void Hide();
  void Minimize();
  void Close();
  // Lets the user move the frameless window from its own title bar.
  void StartSystemMove();

  bool visible() const;
  QWidget* window() const { return window_; }

  // Title-bar height in logical pixels on this platform.
  static constexpr int kTitleBarHeight = 32;

  // Where a window of `size` goes in `area` for that alignment.
  static QPoint AlignedOrigin(QRect area, QSize size, Alignment alignment);

 private:
  void Place();

  QPointer<QWidget> window_;
  QSize minimum_{0, 0};
  QSize maximum_{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  Alignment alignment_ = Alignment::kCenter;
  bool aligned_ = false;
};

}  // namespace engine::qt
