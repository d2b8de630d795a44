#include "host/win32/window_frame_entry.h"

#include "host/win32/win32_window.h"

namespace {

constexpr host::win32::WindowFrameNativeTable kWindowFrame{
    sizeof(host::win32::WindowFrameNativeTable), host::win32::kWindowClassName, true, true};

}  // namespace

const host::win32::WindowFrameNativeTable* WindowFrameNativeEntry() {
  return &kWindowFrame;
}
