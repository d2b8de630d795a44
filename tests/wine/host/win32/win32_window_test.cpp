/*
 * Checks the position, size and style with which the main window is created at several DPI
 * settings. The test embedder supplies the DPI, and a hook on the current thread notes the
 * creation parameters while Open runs.
 */
#include "host/win32/win32_window.h"

#include <gtest/gtest.h>

#include "host/test_embedder.h"

namespace host::win32 {
namespace {

// Records the place and size that CreateWindowExW is asked for, before the system fits the
// window to its screen.
struct CreationRecorder {
  CreationRecorder() {
    active = this;
    hook = ::SetWindowsHookExW(WH_CBT, &Hook, nullptr, ::GetCurrentThreadId());
  }
  ~CreationRecorder() {
    ::UnhookWindowsHookEx(hook);
    active = nullptr;
  }
  static LRESULT CALLBACK Hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND && active != nullptr) {
      const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs;
      // The class may be given as an atom in place of a string pointer; comparing one as text
      // would read an invalid address. Windows of other classes are passed over.
      if (create->lpszClass != nullptr && !IS_INTRESOURCE(create->lpszClass) &&
          std::wstring(create->lpszClass) == kWindowClassName) {
        active->rect = {create->x, create->y, create->cx, create->cy};
        active->style = static_cast<DWORD>(create->style);
      }
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static inline CreationRecorder* active = nullptr;
  HHOOK hook = nullptr;
  std::array<int, 4> rect{};
  DWORD style = 0;
};

// Each case opens the process's one window: the single-instance mutex is never released.
void ExpectCreatedAt(unsigned dpi, std::array<int, 4> expected) {
  wine_test::TestEmbedder embedder;
  embedder.dpi = dpi;
  // The hook has to be in place before Open creates the window; being declared earlier, the
  // recorder also outlives it.
  CreationRecorder recorder;
  Win32Window window(embedder);
  ASSERT_TRUE(window.Open(kWindowTitle, {10, 10}, {1280, 720}));
  EXPECT_EQ(recorder.rect, expected) << dpi << " DPI";
  EXPECT_EQ(recorder.style, static_cast<DWORD>(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
  EXPECT_TRUE(window.primaryInstance());
}

TEST(Win32WindowDpi, At96TheLogicalPlaceAndSize) {
  ExpectCreatedAt(96, {10, 10, 1280, 720});
}
TEST(Win32WindowDpi, At144ScaledByOneAndAHalf) {
  ExpectCreatedAt(144, {15, 15, 1920, 1080});
}
TEST(Win32WindowDpi, At120ScaledByOneAndAQuarter) {
  ExpectCreatedAt(120, {12, 12, 1600, 900});
}
// The scale is 168 / 96 = 1.75: 10 becomes 17.5 and is cut to 17, while 1280 and 720 give exactly
// 2240 and 1260.
TEST(Win32WindowDpi, At168TheProductsAreTruncated) {
  ExpectCreatedAt(168, {17, 17, 2240, 1260});
}

}  // namespace
}  // namespace host::win32
