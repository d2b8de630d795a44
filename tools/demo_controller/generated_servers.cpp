/*
 * Pads the server list with made-up entries that still lead to real servers. GenerateServers
 * copies the configured templates in rotation and overwrites the fields that tell entries apart:
 * idx, name, country and load. Countries come from the fixed table that GeneratedCountries also
 * exposes, so both use one order. The code keeps no state, so equal input gives an equal list.
 */
#include "tools/demo_controller/generated_servers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace demo {

namespace {

constexpr std::string_view kCountries[] = {
    "ad", "ae", "af", "ag", "ai", "al", "am", "ao", "aq", "ar", "as", "at", "au", "aw", "ax", "az",
    "ba", "bb", "bd", "be", "bf", "bg", "bh", "bi", "bj", "bl", "bm", "bn", "bo", "bq", "br", "bs",
    "bt", "bv", "bw", "by", "bz", "ca", "cc", "cd", "cf", "cg", "ch", "ci", "ck", "cl", "cm", "cn",
    "co", "cr", "cu", "cv", "cw", "cx", "cy", "cz", "de", "dj", "dk", "dm", "do", "dz", "ec", "ee",
    "eg", "eh", "er", "es", "et", "fi", "fj", "fk", "fm", "fo", "fr", "ga", "gb", "gd", "ge", "gf",
    "gg", "gh", "gi", "gl", "gm", "gn", "gp", "gq", "gr", "gs", "gt", "gu", "gw", "gy", "hk", "hm",
    "hn", "hr", "ht", "hu", "id", "ie", "il", "im", "in", "io", "iq", "ir", "is", "it", "je", "jm",
    "jo", "jp", "ke", "kg", "kh", "ki", "km", "kn", "kp", "kr", "kw", "ky", "kz", "la", "lb", "lc",
    "li", "lk", "lr", "ls", "lt", "lu", "lv", "ly", "ma", "mc", "md", "me", "mf", "mg", "mh", "mk",
    "ml", "mm", "mn", "mo", "mp", "mq", "mr", "ms", "mt", "mu", "mv", "mw", "mx", "my", "mz", "na",
    "nc", "ne", "nf", "ng", "ni", "nl", "no", "np", "nr", "nu", "nz", "om", "pa", "pe", "pf", "pg",
    "ph", "pk", "pl", "pm", "pn", "pr", "ps", "pt", "pw", "py", "qa", "re", "ro", "rs", "ru", "rw",
    "sa", "sb", "sc", "sd", "se", "sg", "sh", "si", "sj", "sk", "sl", "sm", "sn", "so", "sr", "ss",
    "st", "sv", "sx", "sy", "sz", "tc", "td", "tf", "tg", "th", "tj", "tk", "tl", "tm", "tn", "to",
    "tr", "tt", "tv", "tw", "tz", "ua", "ug", "um", "us", "uy", "uz", "va", "vc", "ve", "vg", "vi",
    "vn", "vu", "wf", "ws", "ye", "yt", "za", "zm", "zw",
};

}  // namespace

// The span points at a constant array with static storage, so it stays valid for the whole run.
std::span<const std::string_view> GeneratedCountries() {
  return kCountries;
}

std::vector<ServerEntry> GenerateServers(const std::vector<ServerEntry>& templates,
                                         std::size_t count) {
  std::vector<ServerEntry> servers;
  // Must come before the loop, which takes i modulo the number of templates and cannot divide by
  // zero.
  if (templates.empty()) {
    return servers;
  }
  // Numbered after the highest numeric idx, so no generated idx meets a configured one.
  std::uint64_t highest = 0;
  for (const ServerEntry& server : templates) {
    std::uint64_t number = 0;
    const char* end = server.idx.data() + server.idx.size();
    const auto [stop, error] = std::from_chars(server.idx.data(), end, number);
    // Only an idx that is a number from end to end counts: "7" does, while "7a", an empty text or
    // a number too large for 64 bits is skipped. With idx "3", "7" and "x" highest is 7, so the
    // new ones are 8, 9 and so on.
    if (error == std::errc() && stop == end) {
      highest = std::max(highest, number);
    }
  }
  servers.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Copied, because the fields below are changed. With two templates, i = 0, 1, 2 takes the
    // first, the second and the first again.
    ServerEntry server = templates[i % templates.size()];
    const std::string number = std::to_string(i + 1);
    server.idx = std::to_string(highest + 1 + i);
    // The number is i + 1 and not the idx, so copies of one template get different names.
    server.serverName = server.serverName + " " + number;
    server.countryCode = std::string(kCountries[i % std::size(kCountries)]);
    server.serverStatus = static_cast<int>(i % 6);
    servers.push_back(std::move(server));
  }
  return servers;
}

}  // namespace demo
