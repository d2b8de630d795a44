#pragma once

#include <windows.h>

#include <string>

#include "engine/engine.h"

namespace host::win32 {

// Window title and single-instance mutex: a second start finds the first by them.
inline constexpr const wchar_t* kWindowTitle = L"Tarvoneth VPN";
inline constexpr const char* kWindowTitleNarrow = "Tarvoneth VPN";
inline constexpr const wchar_t* kInstanceMutexName = L"com.tarvoneth.vpnagent";
// The class name by which the window-frame facility recognises the main window.
inline constexpr const wchar_t* kWindowClassName = L"TARVONETH_HOST_WINDOW";

// A top-level window of the host, scaled to its monitor's DPI, that holds one content window
// (the engine's view). Only one process of the client opens one: the first.
class Win32Window {
 public:
  struct Point {
    int x;
    int y;
  };
  struct Size {
    int width;
    int height;
  };

  // `embedder` answers the monitor's DPI.
  explicit Win32Window(engine::Embedder& embedder);
  virtual ~Win32Window();

  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Origin and size in logical pixels (96 DPI). False when another instance runs (it is brought
  // forward instead) or the window cannot be made.
  bool Open(const std::wstring& title, Point origin, Size size);
  void Teardown();
  void AttachView(HWND content);
  RECT ClientRect() const;
  void SetQuitWhenDestroyed(bool quit) { quitWhenDestroyed_ = quit; }

  HWND window() const { return window_; }
  HWND content() const { return content_; }
  // Whether this object passed the single-instance test: this process is the client's one.
  bool primaryInstance() const { return primaryInstance_; }

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  virtual bool AfterCreate() { return true; }
  virtual void BeforeDestroy() {}

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static void EnableNonClientScaling(HWND window);

  bool quitWhenDestroyed_ = false;
  HWND window_ = nullptr;
  HWND content_ = nullptr;
  engine::Embedder& embedder_;
  bool primaryInstance_ = false;
};

}  // namespace host::win32
