#pragma once

#include <QLibrary>
#include <QObject>
#include <QWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/qt/app_entry.h"
#include "engine/qt/qt_task_runner.h"
#include "engine/queued_messenger.h"

namespace engine::qt {

class QtEngine;

class QtPluginRegistrar final : public PluginRegistrar {
 public:
  explicit QtPluginRegistrar(QtEngine& engine) : engine_(engine) {}

  BinaryMessenger& messenger() override;
  // Window messages are Windows-only; on Qt there are none to delegate.
  int AddWindowProcDelegate(WindowProcDelegate) override { return 0; }
  void RemoveWindowProcDelegate(int) override {}

  QtEngine& engine() { return engine_; }

 private:
  QtEngine& engine_;
};

// The engine on Qt Widgets: it owns the top-level widget (hidden and frameless until the app
// shows it), loads the app library from "data/app.so" beside the executable, or takes the entry
// of an app linked into the executable (Windows, where Qt is static and one copy of it cannot be
// shared with a library), and runs that entry in the first turn of the event loop, after the
// host has registered its plug-ins and the agent channel and attached the view. The app builds
// its views as children of that widget.
class QtEngine final : public QObject, public Engine {
  Q_OBJECT

 public:
  // `linkedEntry`: the entry of an app linked into the executable; null to load the library.
  QtEngine(const EngineProject& project, const std::filesystem::path& programDirectory, QSize size,
           AppEntryFunction linkedEntry = nullptr);
  ~QtEngine() override;

  // Whether the app library was loaded and its entry found; the reason is on standard error.
  bool loaded() const { return entry_ != nullptr; }

  std::optional<std::chrono::nanoseconds> ProcessMessages() override;
  void ReloadSystemFonts() override;
  PluginRegistrar& GetRegistrarForPlugin(const std::string& pluginName) override;
  BinaryMessenger& messenger() override { return messenger_; }

  QWidget& window() { return window_; }
  AppContext& context() { return context_; }

 signals:
  // The app's entry has run; `started` is what it answered.
  void appStarted(bool started);

 private:
  void RunApp();

  QWidget window_;
  QtTaskRunner runner_;
  QueuedMessenger messenger_;
  QLibrary appLibrary_;
  AppEntryFunction entry_;
  AppContext context_;
  std::map<std::string, std::unique_ptr<QtPluginRegistrar>> registrars_;
};

class QtViewController final : public ViewController {
 public:
  explicit QtViewController(std::unique_ptr<QtEngine> engine) : engine_(std::move(engine)) {}

  Engine* engine() override { return engine_->loaded() ? engine_.get() : nullptr; }
  NativeWindow view() override;
  std::optional<std::intptr_t> HandleTopLevelWindowProc(const WindowMessage&) override {
    return std::nullopt;
  }
  QtEngine& qtEngine() { return *engine_; }

 private:
  std::unique_ptr<QtEngine> engine_;
};

class QtEmbedder final : public Embedder {
 public:
  // `linkedEntry`: the entry of an app linked into the executable; null to load the library.
  explicit QtEmbedder(std::filesystem::path programDirectory,
                      AppEntryFunction linkedEntry = nullptr)
      : programDirectory_(std::move(programDirectory)), linkedEntry_(linkedEntry) {}

  // The recovery policy the app is given (the product's by default).
  void setRecoveryPolicy(const contract::RecoveryPolicy& policy) { recovery_ = policy; }

  unsigned GetDpiForMonitor(NativeMonitor monitor) override;
  void ResyncOutputStreams() override {}
  std::unique_ptr<ViewController> CreateViewController(int width, int height,
                                                       const EngineProject& project) override;

 private:
  std::filesystem::path programDirectory_;
  AppEntryFunction linkedEntry_;
  contract::RecoveryPolicy recovery_;
};

// Registration entries of the native plug-ins, by the names the host registers them under.
void RegisterWindowFramePlugin(PluginRegistrar& registrar);
void RegisterTrayIconPlugin(PluginRegistrar& registrar);
void RegisterUrlLauncherPlugin(PluginRegistrar& registrar);

}  // namespace engine::qt
