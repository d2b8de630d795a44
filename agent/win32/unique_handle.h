#pragma once

#include <windows.h>

#include <utility>

namespace agent::win32 {

// Owns one OS handle and closes it with its kind's closer when it goes. Traits give the handle
// type, the empty value(s) and the closer.
template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  ~UniqueHandle() { Reset(); }

  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset(other.Release());
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Handle get() const { return handle_; }
  bool valid() const { return !Traits::IsEmpty(handle_); }
  explicit operator bool() const { return valid(); }

  // Gives up ownership: the caller closes the handle.
  Handle Release() { return std::exchange(handle_, Traits::kEmpty); }
  void Reset(Handle handle = Traits::kEmpty) {
    if (valid()) {
      Traits::Close(handle_);
    }
    handle_ = handle;
  }

 private:
  Handle handle_ = Traits::kEmpty;
};

// Kernel objects (mutexes, events, processes); null is empty.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static constexpr Handle kEmpty = nullptr;
  static bool IsEmpty(Handle h) { return h == nullptr; }
  static void Close(Handle h) { ::CloseHandle(h); }
};

// CreateFile handles: CreateFile reports failure with INVALID_HANDLE_VALUE, never null, but
// both count as empty.
struct FileHandleTraits {
  using Handle = HANDLE;
  static constexpr Handle kEmpty = nullptr;
  static bool IsEmpty(Handle h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { ::CloseHandle(h); }
};

struct RegistryKeyTraits {
  using Handle = HKEY;
  static constexpr Handle kEmpty = nullptr;
  static bool IsEmpty(Handle h) { return h == nullptr; }
  static void Close(Handle h) { ::RegCloseKey(h); }
};

// Service control manager and service handles.
struct ServiceHandleTraits {
  using Handle = SC_HANDLE;
  static constexpr Handle kEmpty = nullptr;
  static bool IsEmpty(Handle h) { return h == nullptr; }
  static void Close(Handle h) { ::CloseServiceHandle(h); }
};

// Memory that an API allocated with LocalAlloc for the caller (DPAPI output, security
// descriptors made from SDDL).
struct LocalMemoryTraits {
  using Handle = HLOCAL;
  static constexpr Handle kEmpty = nullptr;
  static bool IsEmpty(Handle h) { return h == nullptr; }
  static void Close(Handle h) { ::LocalFree(h); }
};

using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
using UniqueFileHandle = UniqueHandle<FileHandleTraits>;
using UniqueRegistryKey = UniqueHandle<RegistryKeyTraits>;
using UniqueServiceHandle = UniqueHandle<ServiceHandleTraits>;
using UniqueLocalMemory = UniqueHandle<LocalMemoryTraits>;

}  // namespace agent::win32
