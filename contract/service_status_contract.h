#pragma once

// How the window's host tells the app that the VPN service went away or came back, and whether
// the service's tunnel is this window's (Linux, where the agent runs in a service of its own).
// The host calls these methods on the app's side; they need no answer.

namespace contract::service_status {

inline constexpr char kName[] = "com.tarvoneth.vpn/service";

namespace method {

// The connection to the service is gone (or could not be made): no tunnel call can be answered
// until it is back, and a tunnel the app believed up is no longer its own.
inline constexpr char kServiceLost[] = "serviceLost";
// The connection to the service is back.
inline constexpr char kServiceBack[] = "serviceBack";
// A bool: this window's connection owns the service's tunnel (it wrote its configuration or
// brought it up), or no longer does. Told when it changes; a service that went away leaves the
// window owning nothing.
inline constexpr char kTunnelOwned[] = "tunnelOwned";

}  // namespace method

}  // namespace contract::service_status
