#pragma once

#include <QLoggingCategory>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// The views' own log, for warnings only: an image or font of the window that cannot be read.
Q_DECLARE_LOGGING_CATEGORY(lcViews)

namespace app {

// One of the window's own images under the assets folder ("assets/ui/power-on.png"), or its @2x
// rendering on a scaled screen; a file that cannot be read is a warning and gives a null pixmap.
QPixmap LoadUiImage(const QString& assetsPath, const QString& relativePath);

// The flag of a country: "icons/flags/png/" + the code in lower case + ".png". A code without a
// flag gives a null pixmap (the row is drawn without one).
QPixmap LoadFlag(const QString& assetsPath, const QString& countryCode);

// Draws `image` scaled to cover `target`, centred, its overflow cut.
void DrawCropped(QPainter& painter, const QRectF& target, const QPixmap& image);

}  // namespace app
