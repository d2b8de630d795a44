/*
 * Stores each failure's text in std::runtime_error as UTF-8, which text() decodes again.
 */
#include "app/failures.h"

namespace app {

RecoverableFailure::RecoverableFailure(Kind kind, const QString& text)
    : std::runtime_error(text.toStdString()), kind_(kind) {}

ShapeFailure::ShapeFailure(const QString& text) : std::runtime_error(text.toStdString()) {}

}  // namespace app
