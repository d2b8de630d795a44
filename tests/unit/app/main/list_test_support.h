/*
 * Builds a server entry in JSON for the demo controller, varying just what the tests tell servers
 * apart by.
 */
#pragma once

#include <nlohmann/json.hpp>

namespace test_support {

// A server entry of the demo controller's configuration.
inline nlohmann::json DemoServer(const char* idx, const char* name, const char* country,
                                 int status) {
  // The interface follows from idx: "2" gives "trvt2". The std::string makes the + a
  // concatenation, as two character pointers cannot be added.
  return {{"idx", idx},
          {"server_name", name},
          {"country_code", country},
          {"public_ip", "203.0.113.10"},
          {"dns", "10.77.0.1"},
          {"port", 51820},
          {"public_key", "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg="},
          {"server_status", status},
          {"interface", std::string("trvt") + idx}};
}

}  // namespace test_support
