/*
 * Serves flag images from one cache shared by the whole program: the code is checked, looked up by
 * key, and its file read only on a miss.
 */
#include "app/views/flag_cache.h"

#include "app/views/view_assets.h"

namespace app {

FlagCache& FlagCache::get() {
  static FlagCache cache;
  return cache;
}

QPixmap FlagCache::flag(const QString& assetsPath, const QString& countryCode,
                        qreal devicePixelRatio) {
  // The code names a file: only letters reach the path.
  const QString code = countryCode.toLower();
  for (const QChar c : code) {
    if (c < QLatin1Char('a') || c > QLatin1Char('z')) {
      return {};
    }
  }
  // Ratios above 1.0 share one entry: with folder "/a" and code "DE", 1.25 and 2.0 both give the
  // key "/a|de2", so the first to ask decides the ratio passed to ScaledFile().
  const bool twice = devicePixelRatio > 1.0;
  const QString key = assetsPath + QLatin1Char('|') + code + (twice ? u'2' : u'1');
  const auto found = flags_.constFind(key);
  if (found != flags_.constEnd()) {
    return *found;
  }
  ++loads_;
  const QPixmap image = ReadPng(
      ScaledFile(assetsPath + QStringLiteral("/icons/flags/png/") + code + QStringLiteral(".png"),
                 devicePixelRatio));
  flags_.insert(key, image);
  return image;
}

QPixmap LoadFlag(const QString& assetsPath, const QString& countryCode) {
  return FlagCache::get().flag(assetsPath, countryCode, AppPixelRatio());
}

}  // namespace app
