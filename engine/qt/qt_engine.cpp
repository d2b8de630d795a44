#include "engine/qt/qt_engine.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QTimer>
#include <iostream>

#include "engine/qt/native_window.h"
#include "engine/qt/tray_icon.h"
#include "engine/qt/url_launcher.h"
#include "engine/qt/version_reader.h"
#include "engine/qt/window_frame.h"
#include "engine/qt/window_role.h"

namespace engine::qt {

BinaryMessenger& QtPluginRegistrar::messenger() {
  return engine_.messenger();
}

QtEngine::QtEngine(const EngineProject& project, const std::filesystem::path& programDirectory,
                   QSize size, AppEntryFunction linkedEntry)
    : runner_(this), messenger_(runner_), entry_(linkedEntry) {
  // Paths are resolved against the executable's folder, never the working directory.
  const auto resolve = [&programDirectory](const std::filesystem::path& path) {
    return path.is_absolute() ? path : programDirectory / path;
  };
  window_.resize(size);
  window_.setWindowTitle(QStringLiteral("Tarvoneth VPN"));
  AnnounceAsWindow(window_);
  // The views paint their own white; nothing of the system's window colour shows between them.
  QPalette palette = window_.palette();
  palette.setColor(QPalette::Window, Qt::white);
  window_.setPalette(palette);
  window_.setAutoFillBackground(true);

  context_.messenger = &messenger_;
  context_.window = &window_;
  context_.applicationVersion = &ApplicationVersion;
  context_.assetsPath = QString::fromStdString(resolve(project.assetsPath()).string());

  if (entry_ != nullptr) {
    QTimer::singleShot(0, this, &QtEngine::RunApp);
    return;
  }
  appLibrary_.setFileName(QString::fromStdString(resolve(project.appLibraryPath()).string()));
  if (!appLibrary_.load()) {
    std::cerr << "engine: cannot load the app library: " << appLibrary_.errorString().toStdString()
              << std::endl;
    return;
  }
  entry_ = reinterpret_cast<AppEntryFunction>(appLibrary_.resolve(kAppEntrySymbol));
  if (entry_ == nullptr) {
    std::cerr << "engine: the app library has no entry " << kAppEntrySymbol << std::endl;
    return;
  }
  QTimer::singleShot(0, this, &QtEngine::RunApp);
}

QtEngine::~QtEngine() {
  // The app's views and objects go before the library that holds their code.
  while (!window_.children().isEmpty()) {
    delete window_.children().constFirst();
  }
}

void QtEngine::RunApp() {
  native_window::AdoptHostParent(window_);
  const bool started = entry_(context_);
  if (!started) {
    std::cerr << "engine: the app did not start" << std::endl;
  }
  emit appStarted(started);
}

std::optional<std::chrono::nanoseconds> QtEngine::ProcessMessages() {
  // Qt's timers and sockets post their work as window messages, which the host's loop
  // dispatches; what is left is the posted events, and the objects whose deletion was deferred,
  // which only an event loop of Qt's own would otherwise delete.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return std::nullopt;
}

void QtEngine::ReloadSystemFonts() {
  QFontDatabase::removeAllApplicationFonts();
}

PluginRegistrar& QtEngine::GetRegistrarForPlugin(const std::string& pluginName) {
  auto& registrar = registrars_[pluginName];
  if (!registrar) {
    registrar = std::make_unique<QtPluginRegistrar>(*this);
  }
  return *registrar;
}

NativeWindow QtViewController::view() {
  return engine_->loaded() ? native_window::ViewOf(engine_->window()) : nullptr;
}

unsigned QtEmbedder::GetDpiForMonitor(NativeMonitor monitor) {
  return native_window::MonitorDpi(monitor);
}

std::unique_ptr<ViewController> QtEmbedder::CreateViewController(int width, int height,
                                                                 const EngineProject& project) {
  auto engine =
      std::make_unique<QtEngine>(project, programDirectory_, QSize(width, height), linkedEntry_);
  // The app's entry runs in a later turn, with the context as it is then.
  engine->context().recovery = recovery_;
  return std::make_unique<QtViewController>(std::move(engine));
}

namespace {

QtEngine* EngineOf(PluginRegistrar& registrar) {
  auto* qtRegistrar = dynamic_cast<QtPluginRegistrar*>(&registrar);
  return qtRegistrar ? &qtRegistrar->engine() : nullptr;
}

}  // namespace

void RegisterWindowFramePlugin(PluginRegistrar& registrar) {
  if (QtEngine* engine = EngineOf(registrar)) {
    engine->context().windowFrame = new WindowFrame(&engine->window(), engine);
  }
}

void RegisterTrayIconPlugin(PluginRegistrar& registrar) {
  if (QtEngine* engine = EngineOf(registrar)) {
    engine->context().trayIcon = new TrayIcon(engine);
  }
}

void RegisterUrlLauncherPlugin(PluginRegistrar& registrar) {
  if (QtEngine* engine = EngineOf(registrar)) {
    engine->context().launchUrl = &LaunchUrl;
  }
}

}  // namespace engine::qt
