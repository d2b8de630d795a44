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
// A map {arg::kPrivateIp, arg::kServerInfo} and the optional keys below: the grant, read by
// contract/tunnel_grant.h. Writes the tunnel configuration for the granted address and the
// server. Answers one of modify_tunnel's values.
inline constexpr char kModifyTunnel[] = "modifyTunnel";
// No argument. Starts a stopped tunnel or stops a running one. Answers one of toggle_tunnel's
// values: 1 when the tunnel is up after the call, 0 when it is down.
inline constexpr char kToggleTunnel[] = "toggleTunnel";
// No argument, or a map {arg::kRetry}. Takes the tunnel down. Answers one of remove_tunnel's
// values: 0 removed, 1 not. Without
// kRetry the traffic block goes with the tunnel; with it (a recovery's take-down before the next
// try) the block stays up.
inline constexpr char kRemoveTunnel[] = "removeTunnel";
// The state the caller last knew (an int32 of tunnel_state). Answers the tunnel's state once it
// differs from that one: at once when it already does, else when it changes. The caller asks
// again with the answer. The owner's first watch while its tunnel is up starts the health
// checks: a tunnel, program or peer that dies from then on turns the state to kLost.
inline constexpr char kWatchTunnel[] = "watchTunnel";

}  // namespace method

namespace arg {

// modifyTunnel: the tunnel address the controller granted ("10.0.0.2").
inline constexpr char kPrivateIp[] = "private_ip";
// modifyTunnel: the chosen server's JSON record, as the app writes it.
inline constexpr char kServerInfo[] = "server_info";
// modifyTunnel, optional: the controller's address as the app resolved it ("192.0.2.1:443",
// "[2001:db8::1]:443"): the traffic block lets it through, so a recovery can ask for a new
// grant without a name lookup outside the tunnel.
inline constexpr char kControllerAddress[] = "controller_address";
// modifyTunnel, optional: "1" (the default) blocks all traffic but the tunnel's while this
// connection's tunnel is up or recovering, "0" does not.
inline constexpr char kBlockTraffic[] = "block_traffic";
// modifyTunnel, optional: "1" lets the local network (the private prefixes of the machine's
// other links, their broadcast, mDNS, LLMNR and SSDP) through the traffic block; "0" (the
// default) does not.
inline constexpr char kAllowLocalNetwork[] = "allow_local_network";
// removeTunnel, optional: "1" keeps the traffic block for the recovery's next try.
inline constexpr char kRetry[] = "retry";

}  // namespace arg

// What modifyTunnel answers.
namespace modify_tunnel {

// Nothing written: the grant or the server's record is not usable.
inline constexpr int kNotWritten = 0;
inline constexpr int kWritten = 1;
// The values were good, but this computer would not take the file (a folder that cannot be
// written, a full disk): no configuration was written, and the previous one stays as it was.
inline constexpr int kWriteFailed = 2;

}  // namespace modify_tunnel

// What toggleTunnel answers: whether the tunnel is up after the call.
namespace toggle_tunnel {

inline constexpr int kDown = 0;
inline constexpr int kUp = 1;

}  // namespace toggle_tunnel

// What removeTunnel answers.
namespace remove_tunnel {

inline constexpr int kRemoved = 0;
inline constexpr int kNotRemoved = 1;

}  // namespace remove_tunnel

// What watchTunnel answers.
namespace tunnel_state {

// No tunnel is up.
inline constexpr int kDown = 0;
// The tunnel is up, and since the health checks started, its program, interface and peer live.
inline constexpr int kUp = 1;
// The tunnel's program or interface died, or its peer stopped answering. It stays so until the
// tunnel is taken down or brought up again.
inline constexpr int kLost = 2;

}  // namespace tunnel_state

// Error codes a caller may meet from the transport that carries the channel (the Linux
// service's socket); the methods themselves never answer one.
namespace error {

// The caller may not control the VPN: polkit refused it.
inline constexpr char kNotAuthorized[] = "not-authorized";
// Whether the caller may control the VPN could not be checked (no system bus, polkit gone or
// failing): nothing was done, and a later call may well be allowed.
inline constexpr char kAuthorityUnavailable[] = "authority-unavailable";
// The VPN service is not running, or it went away before the call was answered.
inline constexpr char kServiceUnavailable[] = "service-unavailable";
// Another window's tunnel is up: only the window that brought it up may change or end it.
inline constexpr char kInUse[] = "in-use";
// toggleTunnel: the traffic block that the configuration asked for could not be raised, so no
// tunnel was started.
inline constexpr char kBlockFailed[] = "block-failed";

}  // namespace error

}  // namespace contract::agent_channel
