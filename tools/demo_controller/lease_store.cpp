/*
 * Hands out tunnel addresses from an IPv4 pool and remembers them in a JSON file. AddressPool
 * turns the CIDR text into numeric bounds, and LeaseStore loads the saved leases that fit them.
 * GrantAddress then works on the map in memory and calls Save before it reports success. Addresses
 * are held as host-order integers, so that they compare and count up in their natural order, and
 * become text only in the file.
 */
#include "tools/demo_controller/lease_store.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace demo {

AddressPool::AddressPool(const std::string& cidr) {
  // Without a slash the whole text is read as the address and bits stays -1, which the range check
  // refuses.
  const auto slash = cidr.find('/');
  const auto network = ParseAddress(cidr.substr(0, slash));
  int bits = -1;
  if (slash != std::string::npos) {
    try {
      bits = std::stoi(cidr.substr(slash + 1));
    } catch (const std::exception&) {
      bits = -1;
    }
  }
  // At least the server's address and one device's: /30 or wider.
  if (!network || bits < 8 || bits > 30) {
    throw std::invalid_argument("not an IPv4 pool from /8 to /30: " + cidr);
  }
  const std::uint32_t mask = ~std::uint32_t{0} << (32 - bits);
  network_ = *network & mask;
  broadcast_ = network_ | ~mask;
}

bool AddressPool::Contains(std::uint32_t address) const {
  return address >= FirstDeviceAddress() && address <= LastDeviceAddress();
}

std::string AddressText(std::uint32_t address) {
  const in_addr raw{htonl(address)};
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &raw, text, sizeof text);
  return text;
}

std::optional<std::uint32_t> ParseAddress(const std::string& text) {
  in_addr raw{};
  if (::inet_pton(AF_INET, text.c_str(), &raw) != 1) {
    return std::nullopt;
  }
  return ntohl(raw.s_addr);
}

// With no file yet the store starts empty. Text that is not JSON, or an entry without its fields,
// throws out of the constructor. If a device is listed twice, the later entry wins.
LeaseStore::LeaseStore(std::filesystem::path file, AddressPool pool)
    : file_(std::move(file)), pool_(pool) {
  std::ifstream in(file_);
  if (!in) {
    return;
  }
  const nlohmann::json saved = nlohmann::json::parse(in);
  for (const auto& entry : saved.at("leases")) {
    const auto address = ParseAddress(entry.at("address").get<std::string>());
    // A dropped lease stays in the file until the next Save, which writes only what is in the map.
    if (address && pool_.Contains(*address)) {
      leases_[entry.at("device_id").get<std::string>()] = {
          *address, entry.at("public_key").get<std::string>()};
    }
  }
}

LeaseStore::Grant LeaseStore::GrantAddress(const std::string& deviceId,
                                           const std::string& publicKey) {
  std::set<std::uint32_t> taken;
  for (const auto& [device, lease] : leases_) {
    // Another device's key ends the request before anything is changed; a device may present its
    // own key again.
    if (device != deviceId && lease.publicKey == publicKey) {
      return {Refusal::kKeyInUse, 0, {}};
    }
    taken.insert(lease.address);
  }
  Grant grant;
  const auto existing = leases_.find(deviceId);
  if (existing != leases_.end()) {
    grant.address = existing->second.address;
    if (existing->second.publicKey != publicKey) {
      grant.previousKey = existing->second.publicKey;
    }
  } else {
    // Searches upwards from the first device address: with .2, .3 and .5 taken, the result is .4.
    std::uint32_t address = pool_.FirstDeviceAddress();
    while (address <= pool_.LastDeviceAddress() && taken.count(address) != 0) {
      ++address;
    }
    if (address > pool_.LastDeviceAddress()) {
      return {Refusal::kPoolExhausted, 0, {}};
    }
    grant.address = address;
  }
  // Kept so that a failed Save can be undone: the map must not hold a grant that the file lacks
  // and the caller never received.
  const auto before = leases_;
  leases_[deviceId] = {grant.address, publicKey};
  try {
    Save();
  } catch (...) {
    leases_ = before;
    throw;
  }
  return grant;
}

void LeaseStore::Save() const {
  nlohmann::json leases = nlohmann::json::array();
  for (const auto& [device, lease] : leases_) {
    leases.push_back({{"device_id", device},
                      {"address", AddressText(lease.address)},
                      {"public_key", lease.publicKey}});
  }
  const std::string text = nlohmann::json{{"leases", leases}}.dump(2) + "\n";

  // Written beside the file and renamed over it, so that a crash leaves the old file or the
  // new one, never half of one.
  const std::filesystem::path temporary = file_.string() + ".tmp";
  // O_TRUNC clears what an interrupted save may have left; only the owner can read a newly created
  // file.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), "open " + temporary.string());
  }
  const ssize_t written = ::write(fd, text.data(), text.size());
  // Flushed before the rename, so that the final name does not come to stand for data still
  // missing from the disk.
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (written != static_cast<ssize_t>(text.size()) || !synced ||
      ::rename(temporary.c_str(), file_.c_str()) != 0) {
    // Read before unlink, which may set errno itself.
    const int error = errno;
    ::unlink(temporary.c_str());
    throw std::system_error(error, std::generic_category(), "save " + file_.string());
  }
}

}  // namespace demo
