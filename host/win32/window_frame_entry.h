#pragma once

#include "engine/window_frame_native_table.h"

// The executable's one export; the facility's native part finds it by this name.
extern "C" __declspec(dllexport) const engine::WindowFrameNativeTable* WindowFrameNativeEntry();
