#pragma once

#include <QString>
#include <QtGlobal>

namespace test_support {

// Whether a message is a warning or error of the UI layer: Qt Widgets' and painting's own
// ("QWidget::", "QPainter::", "QLayout:", "QPixmap"/"QImage"/"QFont" messages), a failed
// QObject::connect, and the views' category ("tarvoneth.app.views"). Qt's platform warnings
// (xcb, fonts, the tray) are not.
bool IsUiLayerProblem(QtMsgType type, const char* category, const QString& message);

// From here on, a UI-layer warning or error fails the test that is running when it is printed
// (or the program, outside a test). Messages still reach the handler that was installed before.
void InstallUiWarningGuard();

}  // namespace test_support
