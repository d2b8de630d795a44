#pragma once

#include <cstdint>

namespace host::win32 {

// What the window-frame facility's native part is configured with before the entry point runs:
// the class name by which it recognises the main window, a custom frame (no system caption)
// and the window kept hidden until the UI shows it.
struct WindowFrameNativeTable {
  std::uint32_t size;
  const wchar_t* windowClassName;
  bool customFrame;
  bool hiddenAtStart;
};

}  // namespace host::win32

// The executable's one export; the facility's UI part finds it by this name.
extern "C" __declspec(
    dllexport) const host::win32::WindowFrameNativeTable* WindowFrameNativeEntry();
