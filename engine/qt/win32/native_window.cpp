#include "engine/qt/native_window.h"

#include <windows.h>

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cwchar>

#include "engine/qt/win32/window_creation_watch.h"
#include "engine/window_frame_native_table.h"

namespace engine::qt::native_window {
namespace {

// The frame table the host exports; null when the executable has none (then the widget is its
// own frame window).
using window_creation_watch::FrameTable;

// The host's main window: the top-level window of this thread of the class the table names.
HWND FindHostWindow(const WindowFrameNativeTable& table) {
  struct Search {
    const wchar_t* className;
    HWND found;
  } search{table.windowClassName, nullptr};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM parameter) -> BOOL {
        auto* wanted = reinterpret_cast<Search*>(parameter);
        wchar_t name[256];
        if (::GetClassNameW(window, name, 256) > 0 && std::wcscmp(name, wanted->className) == 0) {
          wanted->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND NativeOf(const QWidget& widget) {
  return reinterpret_cast<HWND>(widget.winId());
}

// The window the frame facility acts on: the host's main window, or the widget's own.
HWND FrameOf(const QWidget& widget) {
  if (const WindowFrameNativeTable* table = FrameTable()) {
    if (const HWND host = FindHostWindow(*table)) {
      return host;
    }
  }
  return NativeOf(widget);
}

double ScaleOf(HWND window) {
  return MonitorDpi(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)) / 96.0;
}

}  // namespace

NativeWindow ViewOf(QWidget& widget) {
  return NativeOf(widget);
}

void AdoptHostParent(QWidget& widget) {
  const HWND view = NativeOf(widget);
  // The host's SetParent leaves the popup style Qt made the window with, for which GetParent
  // would answer the (missing) owner: the window tree's parent is asked for instead.
  const HWND host = ::GetAncestor(view, GA_PARENT);
  if (host == nullptr || host == ::GetDesktopWindow() || widget.windowHandle() == nullptr) {
    return;
  }
  // Qt's stand-in for the host's window. The widget's own window becomes its child, and a
  // window deletes its children: it is the application's, so that it outlives the widget.
  QWindow* foreign = QWindow::fromWinId(reinterpret_cast<WId>(host));
  static_cast<QObject*>(foreign)->setParent(QCoreApplication::instance());
  widget.windowHandle()->setParent(foreign);
  widget.show();
  RECT client{};
  ::GetClientRect(host, &client);
  ::MoveWindow(view, 0, 0, client.right - client.left, client.bottom - client.top, TRUE);
}

unsigned MonitorDpi(NativeMonitor monitor) {
  // Missing before Windows 8.1: looked up at run time.
  using GetDpiFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto getDpi = [] {
    const HMODULE shcore = ::LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<GetDpiFunction>(
                        reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  UINT x = 0;
  UINT y = 0;
  constexpr int kEffectiveDpi = 0;
  if (getDpi != nullptr && monitor != nullptr &&
      SUCCEEDED(getDpi(static_cast<HMONITOR>(monitor), kEffectiveDpi, &x, &y)) && x > 0) {
    return x;
  }
  const HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96u;
}

void ApplyFrameStyle(QWidget&) {
  // The watch of window creation gave the main window its frame and kept it hidden as it was
  // made; from here on the facility acts on it directly.
  window_creation_watch::Stop();
  const WindowFrameNativeTable* table = FrameTable();
  const HWND host = table ? FindHostWindow(*table) : nullptr;
  if (host == nullptr) {
    return;
  }
  if (table->hiddenAtStart) {
    ::ShowWindow(host, SW_HIDE);
  }
  if (table->customFrame) {
    const auto style = static_cast<long>(::GetWindowLongPtrW(host, GWL_STYLE));
    ::SetWindowLongPtrW(host, GWL_STYLE, window_creation_watch::StyleWithFrame(*table, style));
    ::SetWindowPos(host, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void SetSizeLimits(QWidget&, QSize, QSize) {}

void Resize(QWidget& widget, QSize size) {
  const HWND frame = FrameOf(widget);
  const double scale = ScaleOf(frame);
  ::SetWindowPos(frame, nullptr, 0, 0, static_cast<int>(std::lround(size.width() * scale)),
                 static_cast<int>(std::lround(size.height() * scale)),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

QSize FrameSize(const QWidget& widget) {
  RECT bounds{};
  ::GetWindowRect(FrameOf(widget), &bounds);
  return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

QRect WorkArea(const QWidget& widget) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!::GetMonitorInfoW(::MonitorFromWindow(FrameOf(widget), MONITOR_DEFAULTTONEAREST), &info)) {
    return {};
  }
  const RECT& work = info.rcWork;
  return {work.left, work.top, work.right - work.left, work.bottom - work.top};
}

void Move(QWidget& widget, QPoint origin) {
  ::SetWindowPos(FrameOf(widget), nullptr, origin.x(), origin.y(), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Show(QWidget& widget) {
  const HWND frame = FrameOf(widget);
  ::ShowWindow(frame, SW_SHOW);
  ::SetForegroundWindow(frame);
}

void Hide(QWidget& widget) {
  ::ShowWindow(FrameOf(widget), SW_HIDE);
}

void Minimize(QWidget& widget) {
  ::ShowWindow(FrameOf(widget), SW_MINIMIZE);
}

void Close(QWidget& widget) {
  ::PostMessageW(FrameOf(widget), WM_CLOSE, 0, 0);
}

void StartSystemMove(QWidget& widget) {
  // The move loop of the frame window's caption, as a press on it would start.
  ::ReleaseCapture();
  ::SendMessageW(FrameOf(widget), WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

bool Visible(const QWidget& widget) {
  return ::IsWindowVisible(FrameOf(widget)) != FALSE;
}

}  // namespace engine::qt::native_window
