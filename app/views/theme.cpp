/*
 * Builds the one shared Theme on first use and makes fonts from its family names, sized in pixels.
 */
#include "app/views/theme.h"

namespace app {

const Theme& Theme::get() {
  static const Theme theme;
  return theme;
}

QFont Theme::font(int pixelSize, bool bold) const {
  QFont font(defaultFamily);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

QFont Theme::listFont(int pixelSize) const {
  QFont font(listFamily);
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace app
