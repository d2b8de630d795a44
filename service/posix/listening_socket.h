#pragma once

#include <filesystem>
#include <string>

#include "agent/posix/unique_fd.h"

namespace service::posix {

// The service's listening socket, non-blocking. Under socket activation it is the one socket
// that systemd passes (sd_listen_fds); started directly, the service makes it itself at `path`
// (the folder made 0755 if missing, the socket 0666: every window may connect, and each one is
// authorized per call). A socket made here appears only once it listens, so a window that sees
// the file can connect.
struct ListeningSocket {
  agent::posix::UniqueFd fd;
  bool activated = false;  // passed by systemd, which keeps it between runs
};

// Nothing valid (and `error` set) when neither works.
ListeningSocket OpenListeningSocket(const std::filesystem::path& path, std::string& error);

}  // namespace service::posix
