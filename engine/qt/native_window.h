#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "engine/plugin_registrar.h"

class QWidget;

// What the Qt engine does with native windows, which differs per platform. On Linux the engine's
// widget is the main window itself. On Windows the host's native main window holds it as a
// child: the host sizes, places and shows that window, and the widget fills its client area.
namespace engine::qt::native_window {

// The view as the host takes it: the widget itself on Linux, its native window on Windows.
NativeWindow ViewOf(QWidget& widget);
// In the engine's first turn, after the host has attached the view: on Windows the widget
// becomes Qt's child of the native window that holds it, so that Qt places, paints and routes
// input to it as a child, and is shown. Nothing on Linux.
void AdoptHostParent(QWidget& widget);
// The monitor's DPI (96 at 100 %).
unsigned MonitorDpi(NativeMonitor monitor);

// When the frame facility starts: on Windows the host's main window gets the frame its export
// asks for (no system caption, hidden until the UI shows it). Nothing on Linux, where the
// facility makes the widget frameless itself.
void ApplyFrameStyle(QWidget& widget);

// The frame facility's window: the one that is sized, placed, shown and hidden. Sizes are in
// logical pixels; `WorkArea`, `FrameSize` and `Move` share one coordinate space (Qt's on Linux,
// the screen's physical pixels on Windows).
void SetSizeLimits(QWidget& widget, QSize minimum, QSize maximum);
void Resize(QWidget& widget, QSize size);
QSize FrameSize(const QWidget& widget);
QRect WorkArea(const QWidget& widget);
void Move(QWidget& widget, QPoint origin);
void Show(QWidget& widget);
void Hide(QWidget& widget);
// To the taskbar (for a desktop without a system tray to hide in).
void Minimize(QWidget& widget);
void Close(QWidget& widget);
void StartSystemMove(QWidget& widget);
bool Visible(const QWidget& widget);

}  // namespace engine::qt::native_window
