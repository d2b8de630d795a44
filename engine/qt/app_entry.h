#pragma once

#include <QString>

#include "contract/recovery_policy.h"
#include "engine/binary_messenger.h"

class QWidget;

namespace engine::qt {

class TrayIcon;
class WindowFrame;

// What the engine hands the app library's entry: the messenger (the only way to the native
// side), the top-level widget the app builds its views in, and the facilities the host
// registered (null when one was not registered).
struct AppContext {
  BinaryMessenger* messenger = nullptr;
  QWidget* window = nullptr;
  WindowFrame* windowFrame = nullptr;
  TrayIcon* trayIcon = nullptr;
  bool (*launchUrl)(const QString& url) = nullptr;
  QString (*applicationVersion)() = nullptr;
  // The absolute path of the assets folder ("data/app_assets" beside the executable).
  QString assetsPath;
  // How the app brings back a tunnel that died (the product's values unless a test build of
  // the host passes its own).
  contract::RecoveryPolicy recovery{};
};

// The app library's exported entry; false when the app could not start.
using AppEntryFunction = bool (*)(const AppContext& context);
inline constexpr const char* kAppEntrySymbol = "tarvoneth_app_main";

}  // namespace engine::qt

// The entry itself, for a program that links the app in (the Windows program): the same
// function the library exports on Linux.
extern "C" bool tarvoneth_app_main(const engine::qt::AppContext& context);
