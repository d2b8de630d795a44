#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace demo {

// An IPv4 pool such as "10.77.0.0/24". Its first host address is the servers' own; devices get
// the hosts after it.
class AddressPool {
 public:
  explicit AddressPool(const std::string& cidr);  // throws std::invalid_argument

  bool Contains(std::uint32_t address) const;
  std::uint32_t FirstDeviceAddress() const { return network_ + 2; }
  std::uint32_t LastDeviceAddress() const { return broadcast_ - 1; }

 private:
  std::uint32_t network_ = 0;
  std::uint32_t broadcast_ = 0;
};

std::string AddressText(std::uint32_t address);
std::optional<std::uint32_t> ParseAddress(const std::string& text);

// The tunnel address granted to each device, kept in a file so that a device keeps its address
// across restarts. Not thread-safe: the controller serialises its grants.
class LeaseStore {
 public:
  struct Lease {
    std::uint32_t address = 0;
    std::string publicKey;
  };

  enum class Refusal { kNone, kPoolExhausted, kKeyInUse };

  struct Grant {
    Refusal refusal = Refusal::kNone;
    std::uint32_t address = 0;
    std::string previousKey;  // the key the device had before, when it changed
  };

  // Loads the file when it exists; leases outside the pool are dropped.
  LeaseStore(std::filesystem::path file, AddressPool pool);

  // The device's address: its old one, or the lowest free one. The key is recorded with it; a
  // key that another device holds is refused. A grant is saved before it is returned.
  Grant GrantAddress(const std::string& deviceId, const std::string& publicKey);

 private:
  void Save() const;

  std::filesystem::path file_;
  AddressPool pool_;
  std::map<std::string, Lease> leases_;  // by device identifier
};

}  // namespace demo
