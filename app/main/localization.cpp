/*
 * Keeps one language's texts loaded and swaps them on request, emitting the signal last so that
 * receivers already read the new texts.
 */
#include "app/main/localization.h"

namespace app {

Localization::Localization(const QString& language, QObject* parent)
    : QObject(parent), language_(language), texts_(AppLocalizationsDelegate::load(language)) {}

void Localization::setLanguage(const QString& language) {
  if (language == language_ || !AppLocalizationsDelegate::isSupported(language)) {
    return;
  }
  language_ = language;
  texts_ = AppLocalizationsDelegate::load(language);
  emit languageChanged();
}

}  // namespace app
