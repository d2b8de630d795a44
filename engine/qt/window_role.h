#pragma once

class QWidget;

namespace engine::qt {

// Makes assistive technology take `window`, a plain QWidget, for what it is: the application's
// window (the role "frame" over AT-SPI), where Qt would report a plain QWidget as a client area
// ("filler"). The name it reports is the window's title.
void AnnounceAsWindow(QWidget& window);

}  // namespace engine::qt
