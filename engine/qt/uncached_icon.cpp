/*
 * Builds icons on an engine that keeps every decoded image of a file in memory. Loading collects
 * the images, and the engine then answers a size request by picking one of them and shrinking it
 * if it is too big. Painting goes through the same pick. The list of images is fixed at
 * construction, and a clone gets its own list of the same pixmaps.
 */
#include "engine/qt/uncached_icon.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <utility>

namespace engine::qt {
namespace {

class UncachedIconEngine final : public QIconEngine {
 public:
  explicit UncachedIconEngine(QList<QPixmap> pixmaps) : pixmaps_(std::move(pixmaps)) {}

  QIconEngine* clone() const override { return new UncachedIconEngine(pixmaps_); }
  QString key() const override { return QStringLiteral("tarvoneth-uncached"); }
  bool isNull() override { return pixmaps_.isEmpty(); }

  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (const QPixmap& pixmap : pixmaps_) {
      sizes.append(pixmap.size());
    }
    return sizes;
  }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const QPixmap* best = Best(size);
    return best == nullptr ? QSize() : best->size().boundedTo(size);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
    const QPixmap* best = Best(size);
    if (best == nullptr || size.isEmpty()) {
      return {};
    }
    // An image that fits is returned as it is, never enlarged: a lone 16x16 image asked for at
    // 32x32 comes back as 16x16.
    if (best->width() <= size.width() && best->height() <= size.height()) {
      return *best;
    }
    return best->scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    // The pick is made in device pixels: a 16x16 rect at ratio 2 asks for 32x32. Setting the ratio
    // on the result makes it 16x16 logical units again, which the centring below relies on.
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
    QPixmap drawn = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
    if (drawn.isNull()) {
      return;
    }
    drawn.setDevicePixelRatio(ratio);
    const QSizeF shown = drawn.deviceIndependentSize();
    const QPointF origin(rect.x() + (rect.width() - shown.width()) / 2,
                         rect.y() + (rect.height() - shown.height()) / 2);
    painter->drawPixmap(origin, drawn);
  }

 private:
  // The smallest image that covers `size`, else the largest there is.
  const QPixmap* Best(const QSize& size) const {
    const QPixmap* best = nullptr;
    for (const QPixmap& pixmap : pixmaps_) {
      const bool covers = pixmap.width() >= size.width() && pixmap.height() >= size.height();
      const bool bestCovers =
          best != nullptr && best->width() >= size.width() && best->height() >= size.height();
      // With square images of 16, 32 and 48, a request for 24 goes from 16 to 32 and stays there,
      // as 48 covers too but is wider. A request for 64 is covered by none and ends at 48.
      if (best == nullptr || (covers && (!bestCovers || pixmap.width() < best->width())) ||
          (!covers && !bestCovers && pixmap.width() > best->width())) {
        best = &pixmap;
      }
    }
    return best;
  }

  QList<QPixmap> pixmaps_;
};

// Every image in the file (an .ico holds one per size); none when it cannot be read.
QList<QPixmap> ReadImages(const QString& path) {
  QImageReader reader(path);
  QList<QPixmap> pixmaps;
  // The first read comes before any jump, or the first image would be passed over.
  do {
    const QImage image = reader.read();
    if (!image.isNull()) {
      pixmaps.append(QPixmap::fromImage(image));
    }
  } while (reader.jumpToNextImage());
  return pixmaps;
}

}  // namespace

QIcon UncachedIcon(const QString& path) {
  QList<QPixmap> pixmaps = ReadImages(path);
  // Qt for Windows is built without an ICO reader: there an .ico is read from the PNG that the
  // build renders beside it from the same drawing.
  if (pixmaps.isEmpty() && path.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive)) {
    // The suffix test guarantees the four characters cut here: "tray.ico" becomes "tray.png".
    pixmaps = ReadImages(path.chopped(4) + QStringLiteral(".png"));
  }
  return pixmaps.isEmpty() ? QIcon() : QIcon(new UncachedIconEngine(std::move(pixmaps)));
}

}  // namespace engine::qt
