#pragma once

#include <QIcon>
#include <QString>

namespace engine::qt {

// An icon read from a file (every image in it: an .ico holds several sizes) whose pixmaps are
// handed out without Qt's pixmap cache. A plain QIcon puts each pixmap it draws in that cache,
// and the cache then runs a timer every 10 to 30 seconds to age it out: a tray icon that changes
// with the connection would keep an idle program waking up. An .ico that this Qt cannot read is
// read from the .png beside it. Null when there is no image to read.
QIcon UncachedIcon(const QString& path);

}  // namespace engine::qt
