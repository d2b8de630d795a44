#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace app {

// The one place for the window's colours and fonts; views take every colour and font from here.
// Pretendard is the default family (it holds the Korean glyphs); Poppins sets the server list.
class Theme final {
 public:
  static const Theme& get();

  // Text in the default family (Pretendard) at a pixel size.
  QFont font(int pixelSize, bool bold = false) const;
  // Text in the server list's family (Poppins).
  QFont listFont(int pixelSize) const;

  QString defaultFamily = QStringLiteral("Pretendard");
  QString listFamily = QStringLiteral("Poppins");

  // Surfaces.
  QColor background{0xff, 0xff, 0xff};
  QColor scrim{0, 0, 0, 0x66};  // the dimmed surround of a dialog
  // Text.
  QColor text{0x1d, 0x1d, 0x1f};
  QColor secondaryText{0x4a, 0x4f, 0x57};
  QColor onAccent{0xff, 0xff, 0xff};
  QColor cross{0, 0, 0};
  // The main screen's server row.
  QColor rowOutline{0xd8, 0xdb, 0xe0};
  QColor flagFrame{0xc8, 0xc8, 0xc8};
  // The accent of buttons and of the connecting ring.
  QColor accent{0x17, 0xb3, 0xa3};
  QColor accentPressed{0x12, 0x8f, 0x83};
  // The plain buttons of the update dialog, and the small progress indicators.
  QColor plainButton{0xe0, 0xe0, 0xe0};
  QColor plainButtonPressed{0xc8, 0xc8, 0xc8};
  QColor indicator{0x35, 0x36, 0x37};
  // The server list.
  QColor listText{0x19, 0x19, 0x19};
  QColor listRow{0xee, 0xee, 0xee};
  QColor selection{0x0c, 0x73, 0xef};
  QColor selectedFlagFrame{0x8d, 0x8d, 0x8d};
  QColor barLit{0x08, 0xc8, 0x6c};
  QColor barUnlit{0xd2, 0xd2, 0xd2};
};

}  // namespace app
