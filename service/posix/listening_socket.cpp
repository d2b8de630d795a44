/*
 * Yields one listening Unix stream socket, either taken over from systemd or built on disk. The
 * path is used only when systemd passed nothing. Building goes through folder, staging name, bind,
 * mode, listen and rename in that order, and a failed check there fills `error` and returns an
 * empty result.
 */
#include "service/posix/listening_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>

#include <cerrno>
#include <cstring>

namespace service::posix {
namespace {

// Reads errno, so it must run before another call can change it.
std::string Failure(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

ListeningSocket OpenListeningSocket(const std::filesystem::path& path, std::string& error) {
  const int passed = sd_listen_fds(1);
  if (passed == 1 && sd_is_socket_unix(SD_LISTEN_FDS_START, SOCK_STREAM, 1, nullptr, 0) > 0) {
    const int fd = SD_LISTEN_FDS_START;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return {agent::posix::UniqueFd(fd), true};
  }
  // A wrong set of sockets is refused, not replaced by one made here; a count of zero or below
  // goes on to `path`.
  if (passed > 0) {
    error = "systemd passed " + std::to_string(passed) + " sockets, not one listening Unix socket";
    return {};
  }

  const std::filesystem::path folder = path.parent_path();
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    error = Failure("cannot make " + folder.string());
    return {};
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a link in the folder's place fails here, as does a
  // plain file that gave EEXIST above.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    error = folder.string() + " is not a folder of this service's user";
    return {};
  }
  ::chmod(folder.c_str(), 0755);

  // Made under a temporary name and renamed once it listens.
  const std::filesystem::path staging = path.string() + ".new";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The 4 is the length of ".new": with the 108 bytes of sun_path, a path of 103 characters still
  // leaves room for the final zero, and one of 104 is refused.
  if (path.string().size() + 4 >= sizeof address.sun_path) {
    error = "the socket path is too long: " + path.string();
    return {};
  }
  std::strncpy(address.sun_path, staging.c_str(), sizeof address.sun_path - 1);
  agent::posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  ::unlink(staging.c_str());
  if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = Failure("cannot bind " + staging.string());
    return {};
  }
  // bind made the file under the umask, hence the chmod; rename then replaces a socket left by an
  // earlier run in one step.
  if (::chmod(staging.c_str(), 0666) != 0 || ::listen(fd.get(), 64) != 0 ||
      ::rename(staging.c_str(), path.c_str()) != 0) {
    error = Failure("cannot listen on " + path.string());
    ::unlink(staging.c_str());
    return {};
  }
  return {std::move(fd), false};
}

}  // namespace service::posix
