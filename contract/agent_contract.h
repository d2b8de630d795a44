#pragma once

// The agent channel's contract, shared by the app (the caller), the agent (the handler) and the
// tests: the channel's name, its methods with their arguments and answers, and the error codes a
// caller may meet. Qt-free, so every side includes it as it is.
//
// Values that cross the channel are texts, 32-bit integers and maps of texts. The methods
// themselves never answer an error; a caller may still meet one from the transport that carries
// the channel (the codes below).

namespace contract::agent_channel {

inline constexpr char kName[] = "com.tarvoneth.vpn/method";

namespace method {

// No argument. Answers a text: the last server's JSON record, or "" for none.
inline constexpr char kGetLastServerInfo[] = "getLastServerInfo";
// No argument. Answers a text: the client info, {"device_id", "public_key"} as compact JSON. The
// identity is made and stored on first use.
inline constexpr char kGetClientInfo[] = "getClientInfo";
// A map {arg::kPrivateIp, arg::kServerInfo}. Writes the tunnel configuration for the granted
// address and the server. Answers 1 written, 0 not.
inline constexpr char kModifyTunnel[] = "modifyTunnel";
// No argument. Starts a stopped tunnel or stops a running one. Answers 1 when the tunnel is up
// after the call, 0 when it is down.
inline constexpr char kToggleTunnel[] = "toggleTunnel";
// No argument. Takes the tunnel down. Answers 0 removed, 1 not.
inline constexpr char kRemoveTunnel[] = "removeTunnel";

}  // namespace method

namespace arg {

// modifyTunnel: the tunnel address the controller granted ("10.0.0.2").
inline constexpr char kPrivateIp[] = "private_ip";
// modifyTunnel: the chosen server's JSON record, as the app writes it.
inline constexpr char kServerInfo[] = "server_info";

}  // namespace arg

// Error codes a caller may meet from the transport that carries the channel (the Linux
// service's socket); the methods themselves never answer one.
namespace error {

// The caller may not control the VPN: polkit refused it, or no system bus was there to ask.
inline constexpr char kNotAuthorized[] = "not-authorized";
// The VPN service is not running, or it went away before the call was answered.
inline constexpr char kServiceUnavailable[] = "service-unavailable";
// Another window's tunnel is up: only the window that brought it up may change or end it.
inline constexpr char kInUse[] = "in-use";

}  // namespace error

}  // namespace contract::agent_channel
