/*
 * Turns HTTP requests into answers: the handler that Route builds looks up the path's configured
 * fault, runs the path's work and lets the fault override parts of the result before it is sent.
 * JSON answers normally carry a code, data and a message, so a refusal can go out with status 200
 * and be told apart by its code. ConnectActive is the work that changes state: it checks the form,
 * obtains a lease and then updates the WireGuard peers, the last two under grantMutex_. Logging
 * has a mutex of its own, because httplib serves requests on several threads.
 */
#include "tools/demo_controller/controller_routes.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "tools/demo_controller/form_checks.h"

namespace demo {

namespace {

using nlohmann::json;

constexpr char kSuccess[] = "v-0000";

// Texts the user sees when a connect is refused, in the language of the "Lang" header.
enum class Text { kBadForm, kUnknownServer, kPoolExhausted, kKeyInUse, kPeerFailed };

// Only the exact value "ko" selects Korean; a missing header or a value such as "ko-KR" gives
// English.
std::string Message(Text text, const std::string& lang) {
  const bool korean = lang == "ko";
  switch (text) {
    case Text::kBadForm:
      return korean ? "요청이 올바르지 않습니다." : "The request is incomplete or malformed.";
    case Text::kUnknownServer:
      return korean ? "선택한 서버를 사용할 수 없습니다." : "The chosen server is not available.";
    case Text::kPoolExhausted:
      return korean ? "이 서버에 남은 터널 주소가 없습니다."
                    : "No tunnel address is free on this server.";
    case Text::kKeyInUse:
      return korean ? "이 키는 다른 기기에 등록되어 있습니다."
                    : "This key is registered to another device.";
    case Text::kPeerFailed:
      return korean ? "서버가 이 기기를 등록하지 못했습니다."
                    : "The server could not register this device.";
  }
  return {};
}

// Data can carry request bytes (the Host header in the download address) that are no UTF-8:
// they are written as U+FFFD rather than failing the answer.
std::string Envelope(const std::string& code, const json& data, const std::string& message) {
  return json{{"code", code}, {"data", data}, {"message", message}}.dump(
      -1, ' ', false, json::error_handler_t::replace);
}

// The characters of UTF-8 text as Latin-1 bytes; what Latin-1 cannot hold becomes "?".
std::string ToLatin1(const std::string& utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text is shortened to the bytes that are there, so the
    // read of utf8[i + 1] below stays in bounds.
    length = std::min(length, utf8.size() - i);
    if (length == 1) {
      bytes += static_cast<char>(lead);
    } else if (length == 2 && lead < 0xC4) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      bytes += static_cast<char>(((lead & 0x1F) << 6) | (next & 0x3F));
    } else {
      bytes += '?';
    }
    // The step covers the whole character, so a three-byte Korean syllable becomes one "?" and not
    // three.
    i += length;
  }
  return bytes;
}

}  // namespace

// The other members are built from config_, so it must stay declared before them. The log is
// opened for appending, which keeps the lines of earlier runs.
ControllerRoutes::ControllerRoutes(const DemoConfig& config)
    : config_(config),
      leases_(config_.leaseFile, AddressPool(config_.addressPool)),
      peers_(config_.wgProgram, config_.ipProgram) {
  if (config_.requestLog) {
    requestLog_.open(*config_.requestLog, std::ios::app);
    if (!requestLog_) {
      throw std::runtime_error("cannot open " + config_.requestLog->string());
    }
  }
}

// The handlers capture this, and the platform pointers they capture refer to string literals,
// which live as long as the program. Each name in kReleasePlatforms must also be a key of
// config_.releases, since at() throws for a missing one.
void ControllerRoutes::Install(httplib::Server& server) {
  Route(server, "GET", "server/list", true,
        [this](const auto& request) { return ServerList(request); });
  Route(server, "POST", "connect/active", false,
        [this](const auto& request) { return ConnectActive(request); });
  for (const char* platform : kReleasePlatforms) {
    Route(server, "GET", std::string("agents/version/") + platform, true,
          [this, platform](const auto& request) { return Version(request, platform); });
    Route(server, "GET", std::string("download/") + platform, true, [this, platform](const auto&) {
      return Answer{200,
                    "<!doctype html><title>Tarvoneth VPN</title><p>Tarvoneth VPN " +
                        config_.releases.at(platform).version + " for " + platform + "</p>\n",
                    "text/html; charset=utf-8"};
    });
  }
  Route(server, "GET", "", true, [](const auto&) {
    return Answer{200, "<!doctype html><title>Tarvoneth probe</title><p>Reached.</p>\n",
                  "text/html; charset=utf-8"};
  });
  server.set_logger([this](const auto& request, const auto& response) { Log(request, response); });
}

// Faults are looked up by the path without its leading slash, the same text that is registered
// here. Any method other than "GET" is registered as POST.
void ControllerRoutes::Route(httplib::Server& server, const std::string& method,
                             const std::string& path, bool readOnly, Work work) {
  auto handler = [this, path, readOnly, work = std::move(work)](const httplib::Request& request,
                                                                httplib::Response& response) {
    const auto found = config_.faults.find(path);
    const Fault* fault = found == config_.faults.end() ? nullptr : &found->second;
    if (fault != nullptr && fault->delay.count() > 0) {
      // The sleep comes before the work and holds up the thread that serves this request. A fault
      // with only a delay still does the work and gives the usual answer.
      std::this_thread::sleep_for(fault->delay);
    }
    Answer answer;
    // Delay, content type and Latin-1 alone do not replace an answer. With only status 503 set,
    // "server/list" still sends its real list under 503, while "connect/active" grants nothing and
    // sends the v-9999 envelope under 503.
    const bool replaced = fault != nullptr && (fault->status || fault->envelope || fault->body);
    if (!replaced || readOnly) {
      answer = work(request);
    } else {
      // The path's work is not done; the envelope says so.
      answer.body = Envelope("v-9999", nullptr, "The controller was told to fail this request.");
    }
    if (fault != nullptr) {
      // The order sets the precedence: a given body wins over a given envelope, and the Latin-1
      // conversion comes last so that it applies to whichever body was chosen. It leaves the
      // content type alone, so the header still says utf-8 unless the fault sets another.
      answer.status = fault->status.value_or(answer.status);
      if (fault->envelope) {
        answer.body = fault->envelope->dump();
      }
      answer.body = fault->body.value_or(answer.body);
      answer.contentType = fault->contentType.value_or(answer.contentType);
      if (fault->latin1Body) {
        answer.body = ToLatin1(answer.body);
      }
    }
    response.status = answer.status;
    response.set_content(answer.body, answer.contentType.c_str());
  };
  // The root page's empty path becomes "/" here.
  const std::string pattern = "/" + path;
  if (method == "GET") {
    server.Get(pattern, handler);
  } else {
    server.Post(pattern, handler);
  }
}

void ControllerRoutes::Log(const httplib::Request& request, const httplib::Response& response) {
  // One lock covers both outputs, so lines from concurrent requests do not mix and both logs keep
  // the same order.
  const std::lock_guard lock(logMutex_);
  std::printf("demo_controller: %s %s -> %d\n", request.method.c_str(), request.path.c_str(),
              response.status);
  std::fflush(stdout);
  if (requestLog_.is_open()) {
    // The dump escapes line breaks inside strings, so each request takes exactly one line of the
    // log. Without the replace handler, a body that is not UTF-8 would make dump throw.
    requestLog_ << json{{"method", request.method},
                        {"path", request.path},
                        {"lang", request.get_header_value("Lang")},
                        {"content_type", request.get_header_value("Content-Type")},
                        {"body", request.body},
                        {"status", response.status}}
                       .dump(-1, ' ', false, json::error_handler_t::replace)
                << std::endl;
  }
}

// The interface name is left out of the entries, so clients never see it. Starting from
// json::array() makes an empty list go out as [] and not null.
ControllerRoutes::Answer ControllerRoutes::ServerList(const httplib::Request&) const {
  json servers = json::array();
  for (const ServerEntry& server : config_.servers) {
    servers.push_back({{"idx", server.idx},
                       {"server_name", server.serverName},
                       {"country_code", server.countryCode},
                       {"public_ip", server.publicIp},
                       {"dns", server.dns},
                       {"port", server.port},
                       {"public_key", server.publicKey},
                       {"server_status", server.serverStatus}});
  }
  return {200, Envelope(kSuccess, servers, ""), "application/json; charset=utf-8"};
}

ControllerRoutes::Answer ControllerRoutes::ConnectActive(const httplib::Request& request) {
  const std::string lang = request.get_header_value("Lang");
  const auto refuse = [&](int status, const std::string& code, Text text) {
    return Answer{status, Envelope(code, nullptr, Message(text, lang)),
                  "application/json; charset=utf-8"};
  };

  const std::string deviceId = request.get_param_value("device_id");
  const std::string publicKey = request.get_param_value("public_key");
  const std::string serverIdx = request.get_param_value("vpn_server_idx");
  // An absent parameter reads as an empty string, which each of these checks rejects. Nothing has
  // been locked or granted yet at this point.
  if (!IsDeviceId(deviceId) || !IsWireGuardKey(publicKey) ||
      !IsOsType(request.get_param_value("os_type")) ||
      !IsVersion(request.get_param_value("app_version"))) {
    return refuse(400, "v-4000", Text::kBadForm);
  }
  // The pointer refers into config_.servers, which must not change while a request runs. The loop
  // does not stop at a match, so the last of several entries with the same idx is taken.
  const ServerEntry* server = nullptr;
  for (const ServerEntry& entry : config_.servers) {
    if (entry.idx == serverIdx) {
      server = &entry;
    }
  }
  if (server == nullptr) {
    return refuse(200, "v-1001", Text::kUnknownServer);
  }

  // Grants and peer changes go one at a time, so that two devices never get one address.
  const std::lock_guard lock(grantMutex_);
  // The lease comes first because AddPeer needs its address, and both refusals below return before
  // any peer is touched.
  const LeaseStore::Grant grant = leases_.GrantAddress(deviceId, publicKey);
  if (grant.refusal == LeaseStore::Refusal::kPoolExhausted) {
    return refuse(200, "v-1002", Text::kPoolExhausted);
  }
  if (grant.refusal == LeaseStore::Refusal::kKeyInUse) {
    return refuse(200, "v-1003", Text::kKeyInUse);
  }
  // Each interface once: many listed servers may share one (a generated long list does).
  std::set<std::string> interfaces;
  for (const ServerEntry& entry : config_.servers) {
    interfaces.insert(entry.interfaceName);
  }
  for (const std::string& interfaceName : interfaces) {
    // A device is a peer of one server at a time: the one it connects to now. A device with a
    // new key loses its old one everywhere.
    if (!grant.previousKey.empty()) {
      peers_.RemovePeer(interfaceName, grant.previousKey);
    }
    // For a device that moves from interface a to interface b, the key is removed from a here and
    // added to b after the loop. On the chosen interface the current key is not removed first.
    if (interfaceName != server->interfaceName) {
      peers_.RemovePeer(interfaceName, publicKey);
    }
  }
  const std::string address = AddressText(grant.address);
  if (!peers_.AddPeer(server->interfaceName, publicKey, address)) {
    return refuse(500, "v-5000", Text::kPeerFailed);
  }
  return {200, Envelope(kSuccess, address, ""), "application/json; charset=utf-8"};
}

ControllerRoutes::Answer ControllerRoutes::Version(const httplib::Request& request,
                                                   const std::string& platform) const {
  const Release& release = config_.releases.at(platform);
  const std::string downloadUrl =
      release.downloadUrl.empty()
          ? "https://" + request.get_header_value("Host") + "/download/" + platform
          : release.downloadUrl;
  return {200,
          Envelope(kSuccess, {{"version", release.version}, {"download_url", downloadUrl}}, ""),
          "application/json; charset=utf-8"};
}

}  // namespace demo
