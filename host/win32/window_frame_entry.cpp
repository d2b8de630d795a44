/*
 * Hands out a constant table, led by its own size, that carries the main window's class name.
 */
#include "host/win32/window_frame_entry.h"

#include "host/win32/win32_window.h"

namespace {

constexpr engine::WindowFrameNativeTable kWindowFrame{sizeof(engine::WindowFrameNativeTable),
                                                      host::win32::kWindowClassName, true, true};

}  // namespace

const engine::WindowFrameNativeTable* WindowFrameNativeEntry() {
  return &kWindowFrame;
}
