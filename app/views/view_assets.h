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

// A PNG file, read without the image format plugins (left to guess, Qt's reader loads every
// one of them to ask it first); null when it cannot be read.
QPixmap ReadPng(const QString& path);
// Qt's @2x rule: on a screen scaled above 100 % the "name@2x.png" beside the file, where there
// is one (drawn down to the scale); the plain file at 100 %.
QString ScaledFile(const QString& path, qreal devicePixelRatio);
// The application's device pixel ratio (1 without a GUI application).
qreal AppPixelRatio();

// Draws `image` scaled to cover `target`, centred, its overflow cut.
void DrawCropped(QPainter& painter, const QRectF& target, const QPixmap& image);

}  // namespace app
