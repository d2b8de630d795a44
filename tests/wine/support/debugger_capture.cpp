/*
 * Collects the text that the process sends to the debugger, by catching the exceptions that carry
 * it in a vectored handler. The handler is a plain function, so it reaches the current capture
 * through a shared atomic pointer; a mutex guards the messages, which may arrive on several
 * threads.
 */
#include "support/debugger_capture.h"

#include <windows.h>

#include <atomic>

namespace wine_test {
namespace {

std::atomic<DebuggerCapture*> active{nullptr};

LONG WINAPI Handler(EXCEPTION_POINTERS* info) {
  DebuggerCapture* capture = active;
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (capture == nullptr || record->NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // Parameters: the text's length with its terminator, then the text.
  const auto length = static_cast<std::size_t>(record->ExceptionInformation[0]);
  // A length of 6 for "hello" gives 5 characters; 0 stays 0 and does not wrap round.
  const std::size_t characters = length > 0 ? length - 1 : 0;
  if (record->ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C) {
    const auto* text = reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]);
    capture->Add(std::wstring(text, characters));
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  if (record->ExceptionCode == DBG_PRINTEXCEPTION_C) {
    const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    std::wstring wide;
    for (std::size_t i = 0; i < characters && text[i] != '\0'; ++i) {
      // Going through unsigned char keeps byte 0xE9 as 0x00E9; a signed char would become 0xFFE9.
      wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
    }
    capture->Add(std::move(wide));
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

DebuggerCapture::DebuggerCapture() {
  // Set before the handler is registered, and cleared only after its removal, so the handler finds
  // a capture from its first call.
  active = this;
  handler_ = ::AddVectoredExceptionHandler(1, &Handler);
}

DebuggerCapture::~DebuggerCapture() {
  ::RemoveVectoredExceptionHandler(handler_);
  active = nullptr;
}

void DebuggerCapture::Add(std::wstring message) {
  std::lock_guard lock(mutex_);
  messages_.push_back(std::move(message));
}

std::vector<std::wstring> DebuggerCapture::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

void DebuggerCapture::clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

bool RunningUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace wine_test
