// The kernel's WireGuard netlink answers on any bytes: the first byte picks the reader. The
// generic netlink controller's answer (the family's number), or a device dump cut into
// datagrams at the sizes that the first byte's other bits choose. Neither may crash, read out of
// bounds or hang; a dump's end and its failure are final.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "service/posix/wireguard_netlink.h"
#include "support/fuzz_support.h"

namespace {

using fuzz_support::Require;
using Progress = service::posix::DeviceDumpReader::Progress;

constexpr std::uint16_t kFamily = 0x1d;
constexpr std::uint32_t kSequence = 2;

void ReadDump(std::span<const std::uint8_t> bytes, std::size_t datagram) {
  service::posix::DeviceDumpReader reader(kFamily, kSequence);
  Progress progress = Progress::kMore;
  for (std::size_t at = 0; at < bytes.size(); at += datagram) {
    const Progress before = progress;
    progress = reader.Read(bytes.subspan(at, std::min(datagram, bytes.size() - at)));
    Require(before == Progress::kMore || progress == before, "a dump's end or failure undone");
  }
  if (progress == Progress::kDone) {
    Require(reader.latest() >= service::posix::WallTime{}, "a handshake before the epoch");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    const auto family = service::posix::ParseGenericFamily(bytes, 1);
    Require(!family || *family != 0, "family number 0");
  } else {
    // Whole datagrams of 4 to 512 bytes, or everything in one.
    const std::size_t datagram = data[0] / 2 == 0 ? bytes.size() + 1 : 4u * (data[0] / 2);
    ReadDump(bytes, datagram);
  }
  return 0;
}
