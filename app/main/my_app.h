#pragma once

#include "engine/qt/app_entry.h"

namespace app {

// Registers the app's side of the platform pieces, version reader then URL launcher, each on
// its own: a piece that is missing is reported and the other still registers.
void RegisterPlatformPieces(const engine::qt::AppContext& context);

// The app's start: fonts, texts, the root view, and the window set-up once the native window
// is ready. False when the root view could not be made.
bool main(const engine::qt::AppContext& context);

// The window set-up: 400 x 600, not resizable, bottom right of the work area, then shown unless
// it starts hidden in the tray.
void SetUpWindow(const engine::qt::AppContext& context, bool show = true);

}  // namespace app
