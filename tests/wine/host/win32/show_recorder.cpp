// Linked into a build of ostrevan.exe for the Wine tests: from static initialisation on, every
// top-level window of the program that becomes visible is recorded in the test's record folder
// (stand_ins/record.h) with its class, whether it has a system frame, and its size, in the order
// the windows appear.
#include <windows.h>

#include <string>

#include "stand_ins/record.h"

namespace {

HHOOK hook = nullptr;

LRESULT CALLBACK AfterMessage(int code, WPARAM wparam, LPARAM lparam) {
  const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
  if (code == HC_ACTION && message->message == WM_WINDOWPOSCHANGED &&
      ::GetAncestor(message->hwnd, GA_PARENT) == ::GetDesktopWindow()) {
    const auto* position = reinterpret_cast<const WINDOWPOS*>(message->lParam);
    if ((position->flags & SWP_SHOWWINDOW) != 0) {
      wchar_t name[256] = {};
      ::GetClassNameW(message->hwnd, name, 256);
      const LONG_PTR style = ::GetWindowLongPtrW(message->hwnd, GWL_STYLE);
      RECT bounds{};
      ::GetWindowRect(message->hwnd, &bounds);
      wine_test::RecordLine(
          L"shown", std::wstring(name) + L" framed=" +
                        ((style & (WS_CAPTION | WS_THICKFRAME)) != 0 ? L"yes" : L"no") + L" size=" +
                        std::to_wstring(bounds.right - bounds.left) + L"x" +
                        std::to_wstring(bounds.bottom - bounds.top));
    }
  }
  return ::CallNextHookEx(hook, code, wparam, lparam);
}

[[maybe_unused]] const bool started = [] {
  hook = ::SetWindowsHookExW(WH_CALLWNDPROCRET, &AfterMessage, nullptr, ::GetCurrentThreadId());
  return hook != nullptr;
}();

}  // namespace
