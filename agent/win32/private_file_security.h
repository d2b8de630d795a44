#pragma once

#include "agent/win32/unique_handle.h"

namespace agent::win32 {

// A protected DACL that grants full access to the local system account (the tunnel service
// runs as it) and the Administrators group, and to no one else; nothing is inherited from the
// folder.
inline constexpr const wchar_t* kPrivateFileSddl = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

// The self-relative security descriptor that a private file is created with; empty if it
// cannot be built (and then no private file is written).
UniqueLocalMemory PrivateFileSecurityDescriptor();

}  // namespace agent::win32
