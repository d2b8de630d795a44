#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "tools/demo_controller/demo_config.h"

namespace demo {

// The countries generated servers are spread over: the ISO 3166-1 alpha-2 codes, every one of
// which has a flag among the window's images.
std::span<const std::string_view> GeneratedCountries();

// `count` more servers for a long list, made from `templates` in turn: each keeps its
// template's address, port, key, DNS and interface (so connecting to it reaches a real server),
// and gets an idx after every numeric idx of the templates, a name of its own, a country of
// GeneratedCountries() in turn and a load from 0 to 5. No templates, no servers.
std::vector<ServerEntry> GenerateServers(const std::vector<ServerEntry>& templates,
                                         std::size_t count);

}  // namespace demo
