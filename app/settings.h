#pragma once

#include <QString>

// The hosts the product talks to, fixed when it is built (CMake cache variables
// TARVONETH_CONTROLLER_HOST and TARVONETH_PROBE_HOST). Each is a host name with an optional
// port. Nothing of this is read at run time.
namespace app::settings {

QString controllerHost();
QString probeHost();

}  // namespace app::settings
