/*
 * Defines the service program's file name, without folder or extension.
 */
#include "agent/tunnel_paths.h"

namespace agent {

const char* const kServiceProgramFileName = "TRVPNCmd";

}  // namespace agent
