/*
 * Hands a URL to the desktop only if it parses strictly, names a host and has the scheme http or
 * https in either letter case.
 */
#include "engine/qt/url_launcher.h"

#include <QDesktopServices>
#include <QUrl>

namespace engine::qt {

bool IsLaunchableUrl(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  return parsed.isValid() && !parsed.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool LaunchUrl(const QString& url) {
  return IsLaunchableUrl(url) && QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

}  // namespace engine::qt
