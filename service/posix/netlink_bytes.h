#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// Reading the kernel's netlink messages out of a datagram's bytes: each header is copied out
// (the bytes need not be aligned for its type) after its length is checked.
namespace service::posix::netlink {

// Messages and attributes start on 4-byte boundaries (the kernel's NLMSG_ALIGN and NLA_ALIGN,
// computed here in size_t rather than int).
constexpr std::size_t Align(std::size_t length) {
  return (length + 3u) & ~std::size_t{3};
}

// Copies a T from `offset` into `out`; false when the bytes end before it does.
template <typename T>
bool ReadAt(std::span<const std::uint8_t> bytes, std::size_t offset, T& out) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
    return false;
  }
  std::memcpy(&out, bytes.data() + offset, sizeof(T));
  return true;
}

}  // namespace service::posix::netlink
