/*
 * Derives the interface name from the inode number of the process's network namespace.
 */
#include "agent/posix/tunnel_interface.h"

#include <sys/stat.h>

#include <cstdio>

namespace agent::posix {

std::string TunnelInterfaceName() {
  struct stat info {};
  const unsigned long long id =
      ::stat("/proc/self/ns/net", &info) == 0 ? static_cast<unsigned long long>(info.st_ino) : 0;
  char name[16];
  // Inode 4026531840 gives "trvf0000000"; a failed stat gives "trv00000000".
  std::snprintf(name, sizeof name, "trv%08llx", id & 0xffffffffULL);
  return name;
}

}  // namespace agent::posix
