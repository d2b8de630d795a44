#pragma once

#include <QString>

namespace engine::qt {

// Opens a web page in the default browser. Only http and https URLs are opened; anything else
// (file:, javascript:, a program) is refused and reported as not launched.
bool LaunchUrl(const QString& url);
bool IsLaunchableUrl(const QString& url);

}  // namespace engine::qt
