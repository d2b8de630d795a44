/*
 * Opens one top-level window per object and lets a second start of the program bring the first one
 * forward instead. Open registers the window class, sizes the window for its monitor and tests the
 * instance mutex before it creates anything. Windows then calls WindowProc, which ties the handle
 * to its object on WM_NCCREATE and passes later messages to the virtual HandleMessage. Teardown
 * runs from Open, the destructor and WM_DESTROY, so it has to bear being entered again.
 */
#include "host/win32/win32_window.h"

namespace host::win32 {
namespace {

// Process-wide: the live window objects and whether the class is registered. Touched only on
// the UI thread.
struct WindowClassState {
  // Counts objects from construction to destruction, whether or not they ever opened a window.
  int liveWindows = 0;
  bool registered = false;
};

WindowClassState& ClassState() {
  static WindowClassState state;
  return state;
}

constexpr int kIconResource = 101;

// Brings the running instance's window to the front, in the state the user left it in.
void BringForward(HWND running) {
  if (running == nullptr) {
    return;  // still starting: nothing to show yet
  }
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  ::GetWindowPlacement(running, &placement);
  // SW_SHOWNORMAL would shrink a maximized window, so that state gets its own call.
  if (placement.showCmd == SW_SHOWMINIMIZED) {
    ::ShowWindow(running, SW_RESTORE);
  } else if (placement.showCmd == SW_SHOWMAXIMIZED) {
    ::ShowWindow(running, SW_SHOWMAXIMIZED);
  } else {
    ::ShowWindow(running, SW_SHOWNORMAL);
  }
  ::SetWindowPos(running, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  ::SetForegroundWindow(running);
}

}  // namespace

Win32Window::Win32Window(engine::Embedder& embedder) : embedder_(embedder) {
  ++ClassState().liveWindows;
}

Win32Window::~Win32Window() {
  // Drops first, so that Teardown finds zero when this was the last object. BeforeDestroy no
  // longer reaches a derived override from here; a subclass that needs it must call Teardown in
  // its own destructor.
  --ClassState().liveWindows;
  Teardown();
}

bool Win32Window::Open(const std::wstring& title, Point origin, Size size) {
  Teardown();
  const HINSTANCE module = ::GetModuleHandleW(nullptr);
  if (!ClassState().registered) {
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &Win32Window::WindowProc;
    windowClass.hInstance = module;
    windowClass.hIcon = ::LoadIconW(module, MAKEINTRESOURCEW(kIconResource));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClassName;
    // A failed registration shows as a failed CreateWindowExW below.
    ::RegisterClassW(&windowClass);
    ClassState().registered = true;
  }

  const HMONITOR monitor = ::MonitorFromPoint({origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
  // At 144 DPI the scale is 1.5, so a logical width of 800 becomes 1200 pixels; fractions are cut
  // off.
  const double scale = embedder_.GetDpiForMonitor(monitor) / 96.0;

  // Never closed: the mutex marks this process as the client's instance for its whole life.
  const HANDLE instance = ::CreateMutexW(nullptr, TRUE, kInstanceMutexName);
  // Read before FindWindowA, which may overwrite the last error.
  const bool alreadyRunning = instance != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS;
  const HWND running = ::FindWindowA(nullptr, kWindowTitleNarrow);
  if (alreadyRunning) {
    BringForward(running);
    return false;
  }
  // Records the mutex test alone: it stays true even if creating the window fails below.
  primaryInstance_ = true;

  // `this` travels as the creation parameter to WM_NCCREATE, which sets window_ before this call
  // returns.
  const HWND created =
      ::CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                        static_cast<int>(origin.x * scale), static_cast<int>(origin.y * scale),
                        static_cast<int>(size.width * scale), static_cast<int>(size.height * scale),
                        nullptr, nullptr, module, this);
  if (created == nullptr) {
    return false;
  }
  return AfterCreate();
}

void Win32Window::Teardown() {
  BeforeDestroy();
  if (window_ != nullptr) {
    const HWND window = window_;
    // Cleared before DestroyWindow, which sends WM_DESTROY at once and so re-enters Teardown; the
    // inner run then finds nothing to destroy.
    window_ = nullptr;
    ::DestroyWindow(window);
  }
  if (ClassState().liveWindows == 0 && ClassState().registered) {
    ::UnregisterClassW(kWindowClassName, nullptr);
    ClassState().registered = false;
  }
}

// Needs an open window. From here on WM_SIZE and WM_ACTIVATE act on the content too.
void Win32Window::AttachView(HWND content) {
  content_ = content;
  ::SetParent(content, window_);
  const RECT client = ClientRect();
  ::MoveWindow(content, client.left, client.top, client.right - client.left,
               client.bottom - client.top, TRUE);
  ::SetFocus(content);
}

RECT Win32Window::ClientRect() const {
  // Stays all zero if there is no window to measure.
  RECT client{};
  ::GetClientRect(window_, &client);
  return client;
}

void Win32Window::EnableNonClientScaling(HWND window) {
  // Missing before Windows 10 (1607): looked up at run time.
  const HMODULE user32 = ::LoadLibraryW(L"User32.dll");
  if (user32 == nullptr) {
    return;
  }
  using EnableFunction = BOOL(WINAPI*)(HWND);
  const auto enable = reinterpret_cast<EnableFunction>(
      reinterpret_cast<void*>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable != nullptr) {
    enable(window);
  }
  ::FreeLibrary(user32);
}

LRESULT CALLBACK Win32Window::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // Has an effect only while WM_NCCREATE is being handled.
    EnableNonClientScaling(window);
    self->window_ = window;
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) {
    return self->HandleMessage(window, message, wparam, lparam);
  }
  // Messages that precede WM_NCCREATE, such as WM_GETMINMAXINFO, have no object yet.
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      window_ = nullptr;
      Teardown();
      if (quitWhenDestroyed_) {
        ::PostQuitMessage(0);
      }
      return 0;
    case WM_DPICHANGED: {
      // Already in physical pixels for the new DPI, so it is not scaled again. The resize brings a
      // WM_SIZE, which refits the content.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      // Null while the window is being created, since sizes arrive before AttachView.
      if (content_ != nullptr) {
        const RECT client = ClientRect();
        ::MoveWindow(content_, client.left, client.top, client.right - client.left,
                     client.bottom - client.top, TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      // The default handling would leave the keyboard focus on the frame instead of the content.
      if (content_ != nullptr) {
        ::SetFocus(content_);
      }
      return 0;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace host::win32
