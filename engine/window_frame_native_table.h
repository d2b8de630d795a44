#pragma once

#include <cstdint>

namespace engine {

// On Windows, what the window-frame facility's native part is configured with before the app's
// entry runs, read from the executable's export `kWindowFrameNativeEntry`: the class name by
// which it recognises the host's main window, a custom frame (no system caption) and the window
// kept hidden until the UI shows it.
struct WindowFrameNativeTable {
  std::uint32_t size;
  const wchar_t* windowClassName;
  bool customFrame;
  bool hiddenAtStart;
};

using WindowFrameNativeEntryFunction = const WindowFrameNativeTable* (*)();
inline constexpr const char* kWindowFrameNativeEntry = "WindowFrameNativeEntry";

}  // namespace engine
