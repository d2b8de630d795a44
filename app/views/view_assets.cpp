#include "app/views/view_assets.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>

Q_LOGGING_CATEGORY(lcViews, "tarvoneth.app.views")

namespace app {
namespace {

// Reads a PNG file, which Qt reads without a plugin: left to guess, the reader loads every
// image format plugin (JPEG's library among them) to ask it first. Null when it cannot.
QPixmap ReadPng(const QString& path) {
  QImageReader reader(path, "png");
  reader.setAutoDetectImageFormat(false);
  return QPixmap::fromImage(reader.read());
}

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

// Qt's @2x rule: on a screen scaled above 100 % the "name@2x.png" beside the file, where there
// is one (drawn down to the scale); the plain file at 100 %.
QString ForScale(const QString& path, qreal devicePixelRatio) {
  if (devicePixelRatio <= 1.0) {
    return path;
  }
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  const QString twice = path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
  return dot > 0 && QFileInfo::exists(twice) ? twice : path;
}

qreal AppRatio() {
  return qApp == nullptr ? 1.0 : qApp->devicePixelRatio();
}

}  // namespace

QPixmap LoadUiImage(const QString& assetsPath, const QString& relativePath) {
  return Load(ForScale(assetsPath + QLatin1Char('/') + relativePath, AppRatio()));
}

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
  const bool twice = devicePixelRatio > 1.0;
  const QString key = assetsPath + QLatin1Char('|') + code + (twice ? u'2' : u'1');
  const auto found = flags_.constFind(key);
  if (found != flags_.constEnd()) {
    return *found;
  }
  ++loads_;
  const QPixmap image = ReadPng(
      ForScale(assetsPath + QStringLiteral("/icons/flags/png/") + code + QStringLiteral(".png"),
               devicePixelRatio));
  flags_.insert(key, image);
  return image;
}

QPixmap LoadFlag(const QString& assetsPath, const QString& countryCode) {
  return FlagCache::get().flag(assetsPath, countryCode, AppRatio());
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
