#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/queued_messenger.h"
#include "engine/testing/manual_task_runner.h"

namespace engine::testing {

class TestPluginRegistrar final : public PluginRegistrar {
 public:
  explicit TestPluginRegistrar(BinaryMessenger& messenger) : messenger_(messenger) {}

  BinaryMessenger& messenger() override { return messenger_; }
  int AddWindowProcDelegate(WindowProcDelegate delegate) override;
  void RemoveWindowProcDelegate(int id) override;

  // Offers the message to the delegates in order; the first result wins.
  std::optional<std::intptr_t> Offer(const WindowMessage& message) const;

 private:
  BinaryMessenger& messenger_;
  std::map<int, WindowProcDelegate> delegates_;
  int nextId_ = 1;
};

// An engine without a UI: its messenger runs on a manual task runner, ProcessMessages runs one
// turn of it, and it records what the host asked of it.
class TestEngine final : public Engine {
 public:
  TestEngine();

  std::optional<std::chrono::nanoseconds> ProcessMessages() override;
  void ReloadSystemFonts() override { ++fontReloads; }
  PluginRegistrar& GetRegistrarForPlugin(const std::string& pluginName) override;
  BinaryMessenger& messenger() override { return messenger_; }

  std::optional<std::intptr_t> OfferToPlugins(const WindowMessage& message) const;

  ManualTaskRunner& runner() { return runner_; }

  // What ProcessMessages reports as the time to the next task.
  std::optional<std::chrono::nanoseconds> nextTask;
  int fontReloads = 0;
  int processCalls = 0;
  std::vector<std::string> registeredPlugins;

 private:
  ManualTaskRunner runner_;
  QueuedMessenger messenger_;
  std::map<std::string, std::unique_ptr<TestPluginRegistrar>> registrars_;
};

class TestViewController final : public ViewController {
 public:
  // Without an engine or a view it stands for a failed start-up.
  TestViewController(std::unique_ptr<TestEngine> engine, NativeWindow view);

  Engine* engine() override { return engine_.get(); }
  NativeWindow view() override { return view_; }
  std::optional<std::intptr_t> HandleTopLevelWindowProc(const WindowMessage& message) override;

  TestEngine* testEngine() { return engine_.get(); }

 private:
  std::unique_ptr<TestEngine> engine_;
  NativeWindow view_;
};

}  // namespace engine::testing
