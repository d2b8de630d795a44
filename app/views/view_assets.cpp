#include "app/views/view_assets.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>

Q_LOGGING_CATEGORY(lcViews, "tarvoneth.app.views")

namespace app {
namespace {

// One of the window's own images, read once. They are few and on screen most of the time, so
// they are kept here rather than in Qt's pixmap cache, whose ageing timer would wake an idle
// window every 10 to 30 seconds. They are part of the product, so a missing one is logged.
QPixmap Load(const QString& path) {
  static QHash<QString, QPixmap> loaded;
  const auto found = loaded.constFind(path);
  if (found != loaded.constEnd()) {
    return *found;
  }
  const QPixmap image = ReadPng(path);
  if (image.isNull()) {
    qCWarning(lcViews).noquote() << "cannot read the image" << path;
    return {};
  }
  loaded.insert(path, image);
  return image;
}

}  // namespace

QPixmap ReadPng(const QString& path) {
  QImageReader reader(path, "png");
  reader.setAutoDetectImageFormat(false);
  return QPixmap::fromImage(reader.read());
}

QString ScaledFile(const QString& path, qreal devicePixelRatio) {
  if (devicePixelRatio <= 1.0) {
    return path;
  }
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  const QString twice = path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
  return dot > 0 && QFileInfo::exists(twice) ? twice : path;
}

qreal AppPixelRatio() {
  return qApp == nullptr ? 1.0 : qApp->devicePixelRatio();
}

QPixmap LoadUiImage(const QString& assetsPath, const QString& relativePath) {
  return Load(ScaledFile(assetsPath + QLatin1Char('/') + relativePath, AppPixelRatio()));
}

void DrawCropped(QPainter& painter, const QRectF& target, const QPixmap& image) {
  if (image.isNull() || target.isEmpty()) {
    return;
  }
  const QSizeF size = image.deviceIndependentSize();
  const qreal scale = std::max(target.width() / size.width(), target.height() / size.height());
  const QSizeF shown(target.width() / scale, target.height() / scale);
  const QRectF source(
      QPointF((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2) *
          image.devicePixelRatio(),
      shown * image.devicePixelRatio());
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(target, image, source);
  painter.restore();
}

}  // namespace app
