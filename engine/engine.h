#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/binary_messenger.h"
#include "engine/engine_project.h"
#include "engine/plugin_registrar.h"

namespace engine {

// A running UI engine, as the host's event loop and main window drive it.
class Engine {
 public:
  virtual ~Engine() = default;

  // Runs the engine's pending work. Returns the time until its next scheduled task, or nothing
  // when no task is scheduled (the loop may then sleep until input arrives).
  virtual std::optional<std::chrono::nanoseconds> ProcessMessages() = 0;
  virtual void ReloadSystemFonts() = 0;
  // The registrar of the named plug-in; the same name gives the same registrar.
  virtual PluginRegistrar& GetRegistrarForPlugin(const std::string& pluginName) = 0;
  virtual BinaryMessenger& messenger() = 0;
};

// The embedding object that holds an engine and its view. Either may be missing when start-up
// failed; the engine's embedding layer has then reported why on standard error.
class ViewController {
 public:
  virtual ~ViewController() = default;

  virtual Engine* engine() = 0;
  virtual NativeWindow view() = 0;
  // Offers a top-level window message to the engine and its plug-ins; a result means consumed.
  virtual std::optional<std::intptr_t> HandleTopLevelWindowProc(const WindowMessage& message) = 0;
};

// What the host needs of the engine library before any engine exists.
class Embedder {
 public:
  virtual ~Embedder() = default;

  virtual unsigned GetDpiForMonitor(NativeMonitor monitor) = 0;
  // After the host has redirected the standard streams (a newly allocated console).
  virtual void ResyncOutputStreams() = 0;
  // Creates and starts an engine with a view of the given size in physical pixels.
  virtual std::unique_ptr<ViewController> CreateViewController(int width, int height,
                                                               const EngineProject& project) = 0;
};

}  // namespace engine
