#pragma once

#include <QString>
#include <QtGlobal>

namespace test_support {

// Whether a message is a warning or error of the UI layer: the QML engine and its scripts
// ("qt.qml*", "qml", "js" categories, ".qml:" locations). Qt's platform warnings are not.
bool IsUiLayerProblem(QtMsgType type, const char* category, const QString& message);

// From here on, a UI-layer warning or error fails the test that is running when it is printed
// (or the program, outside a test). Messages still reach the handler that was installed before.
void InstallUiWarningGuard();

}  // namespace test_support
