#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/binary_messenger.h"

namespace engine {

// The platform's top-level window handle (HWND on Windows, the QWindow on Linux) and monitor.
using NativeWindow = void*;
using NativeMonitor = void*;

// One message for the main window, as the host's window procedure receives it.
struct WindowMessage {
  NativeWindow window = nullptr;
  std::uint32_t message = 0;
  std::uintptr_t wparam = 0;
  std::intptr_t lparam = 0;
};

// A delegate may consume a window message by returning its result.
using WindowProcDelegate = std::function<std::optional<std::intptr_t>(const WindowMessage&)>;

// What a native plug-in gets from the engine it registers with.
class PluginRegistrar {
 public:
  virtual ~PluginRegistrar() = default;

  virtual BinaryMessenger& messenger() = 0;
  // Delegates are offered top-level window messages in registration order.
  virtual int AddWindowProcDelegate(WindowProcDelegate delegate) = 0;
  virtual void RemoveWindowProcDelegate(int id) = 0;
};

}  // namespace engine
