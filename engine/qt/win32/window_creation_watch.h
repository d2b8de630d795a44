#pragma once

#include "engine/window_frame_native_table.h"

// The window-frame facility's watch of window creation on the thread that starts the program.
// It begins during static initialisation, before the host's entry point runs, and takes over the
// host's main window (the window of the class that the host's frame table names) as it is made:
// the window gets the table's frame from its first message on, and when the table keeps it
// hidden at start, the show that its visible style asks for at creation is swallowed, so the
// window appears only when the UI shows it.
namespace engine::qt::window_creation_watch {

// The host's frame table, read from the executable's export; null when it has none.
const WindowFrameNativeTable* FrameTable();

// The style a window of `style` has with the table's frame: no system caption or borders.
long StyleWithFrame(const WindowFrameNativeTable& table, long style);

// Ends the watch (the facility has started, so nothing more is made that it must catch).
void Stop();

}  // namespace engine::qt::window_creation_watch
