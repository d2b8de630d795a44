#pragma once

#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

namespace engine::qt {

// Runs `drawn` once, in the turn after the first paint of any widget of `widget`'s window (the
// painted pixels have gone to the screen by then), or after `limit`, when there is one, if nothing
// was painted by then (a window that is never exposed). Nothing runs if the widget goes first.
void WhenFirstDrawn(QWidget* widget, std::function<void()> drawn,
                    std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace engine::qt
