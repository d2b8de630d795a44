// ostrevan on Linux: the product's folders, then the host's run.
#include "agent/executable_directory.h"
#include "agent/posix/file_key_store.h"
#include "host/posix/run_host.h"

int main(int argc, char** argv) {
  const host::HostFolders folders{
      agent::ExecutableDirectory(),
      agent::posix::DefaultKeyStoreDirectory(),
      "/run/tarvoneth",
      {},  // the day's log goes to the working directory
      {},  // the user's runtime folder
      {},
      {},
  };
  return host::RunHost(argc, argv, folders);
}
