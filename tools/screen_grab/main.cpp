// screen_grab: saves a rectangle of an X screen as a PNG, for the demo's screenshots of the real
// window (menus and dialogs included, as a person sees them).
//   screen_grab OUT.png [X Y WIDTH HEIGHT]     (no rectangle: the whole screen)
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: screen_grab OUT.png [X Y WIDTH HEIGHT]\n");
    return 2;
  }
  // The X server's own pixels: the demo runs it on Xvfb or a person's display.
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication application(argc, argv);
  QScreen* const screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    std::fprintf(stderr, "screen_grab: no screen\n");
    return 1;
  }
  int rect[4] = {0, 0, -1, -1};
  for (int i = 0; argc == 6 && i < 4; ++i) {
    char* end = nullptr;
    const long value = std::strtol(argv[2 + i], &end, 10);
    if (end == argv[2 + i] || *end != '\0' || value < -1 || value > 65535) {
      std::fprintf(stderr, "screen_grab: bad number %s\n", argv[2 + i]);
      return 2;
    }
    rect[i] = static_cast<int>(value);
  }
  const QPixmap pixels = screen->grabWindow(0, rect[0], rect[1], rect[2], rect[3]);
  if (pixels.isNull() || !pixels.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "screen_grab: cannot grab or save %s\n", argv[1]);
    return 1;
  }
  return 0;
}
