#include "engine/qt/win32/window_creation_watch.h"

#include <windows.h>

#include <cwchar>

namespace engine::qt::window_creation_watch {
namespace {

HHOOK hook = nullptr;
// The main window while the show its creation asks for is still to come, and its procedure.
HWND swallowing = nullptr;
WNDPROC hostProcedure = nullptr;

// The main window's procedure until its creation's show has been swallowed: the show (the first
// position change that would make it visible) loses its show flag, then the host's procedure is
// put back.
LRESULT CALLBACK SwallowFirstShow(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const WNDPROC next = hostProcedure;
  if (message == WM_WINDOWPOSCHANGING && window == swallowing) {
    auto* position = reinterpret_cast<WINDOWPOS*>(lparam);
    if ((position->flags & SWP_SHOWWINDOW) != 0) {
      position->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
      ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
      swallowing = nullptr;
    }
  }
  return ::CallWindowProcW(next, window, message, wparam, lparam);
}

bool IsMainWindow(HWND window, const CREATESTRUCTW& create, const WindowFrameNativeTable& table) {
  wchar_t name[256];
  return create.hwndParent == nullptr && ::GetClassNameW(window, name, 256) > 0 &&
         std::wcscmp(name, table.windowClassName) == 0;
}

LRESULT CALLBACK WatchCreation(int code, WPARAM wparam, LPARAM lparam) {
  const WindowFrameNativeTable* table = FrameTable();
  if (code == HCBT_CREATEWND && table != nullptr) {
    const HWND window = reinterpret_cast<HWND>(wparam);
    CREATESTRUCTW& create = *reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs;
    if (IsMainWindow(window, create, *table)) {
      // The window exists but has had no message yet: the frame is set before its first size
      // and frame computations.
      if (table->customFrame) {
        create.style = StyleWithFrame(*table, create.style);
        ::SetWindowLongPtrW(window, GWL_STYLE, create.style & ~LONG_PTR{WS_VISIBLE});
      }
      if (table->hiddenAtStart && (create.style & WS_VISIBLE) != 0) {
        swallowing = window;
        hostProcedure = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
            window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SwallowFirstShow)));
      }
      const HHOOK current = hook;
      Stop();
      return ::CallNextHookEx(current, code, wparam, lparam);
    }
  }
  return ::CallNextHookEx(hook, code, wparam, lparam);
}

// Starts with the program's static initialisation, on the thread that runs it: the one that
// makes the main window.
[[maybe_unused]] const bool started = [] {
  if (FrameTable() != nullptr) {
    hook = ::SetWindowsHookExW(WH_CBT, &WatchCreation, nullptr, ::GetCurrentThreadId());
  }
  return hook != nullptr;
}();

}  // namespace

const WindowFrameNativeTable* FrameTable() {
  const FARPROC exported = ::GetProcAddress(::GetModuleHandleW(nullptr), kWindowFrameNativeEntry);
  if (exported == nullptr) {
    return nullptr;
  }
  const auto entry =
      reinterpret_cast<WindowFrameNativeEntryFunction>(reinterpret_cast<void*>(exported));
  const WindowFrameNativeTable* table = entry();
  return table != nullptr && table->size >= sizeof(WindowFrameNativeTable) ? table : nullptr;
}

long StyleWithFrame(const WindowFrameNativeTable& table, long style) {
  return table.customFrame
             ? (style & ~static_cast<long>(WS_OVERLAPPEDWINDOW)) | static_cast<long>(WS_POPUP)
             : style;
}

void Stop() {
  if (hook != nullptr) {
    ::UnhookWindowsHookEx(hook);
    hook = nullptr;
  }
}

}  // namespace engine::qt::window_creation_watch
