#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>

namespace app {

// The flags of the countries shown, each file read once per device pixel ratio and kept while
// the program runs: a long server list shows many rows of few countries, and reads a flag only
// when a row that shows it is painted. A flag is "icons/flags/png/" + the code in lower case +
// ".png", or its "@2x" file on a scaled screen; a code without a flag gives a null pixmap (the
// row is drawn without one), remembered as well.
class FlagCache {
 public:
  static FlagCache& get();

  QPixmap flag(const QString& assetsPath, const QString& countryCode, qreal devicePixelRatio);
  // The flag files read (or tried) so far.
  int loads() const { return loads_; }

 private:
  QHash<QString, QPixmap> flags_;  // by folder, code and ratio
  int loads_ = 0;
};

// The flag of a country at the application's device pixel ratio, from FlagCache.
QPixmap LoadFlag(const QString& assetsPath, const QString& countryCode);

}  // namespace app
