#include "app/main/localization.h"

namespace app {

Localization::Localization(const QString& language, QObject* parent)
    : QObject(parent), language_(language), texts_(AppLocalizationsDelegate::load(language)) {}

}  // namespace app
