#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/posix/unique_fd.h"
#include "engine/encodable_value.h"
#include "engine/method_call.h"
#include "service/frame_reader.h"

namespace test_support {

// A window's side of the service's socket, blocking, for tests: calls by name and their
// responses, the events that came meanwhile, and raw bytes for hostile clients.
class FrameClient {
 public:
  // Connects; check connected().
  explicit FrameClient(const std::filesystem::path& socket);

  bool connected() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }

  // Sends a call and waits for its reply (events on the way are kept); an error response
  // "no-reply" when none came within `timeout` or the service closed the connection.
  engine::MethodResponse Call(const std::string& method, engine::EncodableValue argument = {},
                              std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // The integer a call answered, or nothing for any other response.
  std::optional<std::int32_t> CallForInt(const std::string& method,
                                         engine::EncodableValue argument = {});
  bool SendBytes(const std::vector<std::uint8_t>& bytes);
  // Whether the service closed the connection within `timeout` (what it sent meanwhile is
  // dropped).
  bool ClosedByService(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Close() { fd_.Reset(); }

  // The events received so far: the method name and argument of each.
  std::vector<engine::MethodCall> events;

 private:
  agent::posix::UniqueFd fd_;
  service::FrameReader reader_;
  std::uint32_t nextId_ = 1;
};

}  // namespace test_support
