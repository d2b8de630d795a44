/*
 * Sets the service program's file name for the Windows build.
 */
#include "agent/tunnel_paths.h"

namespace agent {

const char* const kServiceProgramFileName = "TRVPNCmd.exe";

}  // namespace agent
