/*
 * Window messages pass from the view controller through the engine to its registrars and their
 * delegates, stopping at the first result. Registrars are created on first request and share the
 * engine's messenger, which works through the manual runner.
 */
#include "engine/testing/test_engine.h"

#include <utility>

namespace engine::testing {

int TestPluginRegistrar::AddWindowProcDelegate(WindowProcDelegate delegate) {
  // Ids only grow, so the map's key order is the order of registration.
  const int id = nextId_++;
  delegates_.emplace(id, std::move(delegate));
  return id;
}

void TestPluginRegistrar::RemoveWindowProcDelegate(int id) {
  delegates_.erase(id);
}

std::optional<std::intptr_t> TestPluginRegistrar::Offer(const WindowMessage& message) const {
  for (const auto& [id, delegate] : delegates_) {
    // Tests for the presence of a result, so a delegate answering 0 still ends the search.
    if (auto result = delegate(message)) {
      return result;
    }
  }
  return std::nullopt;
}

// runner_ is declared before messenger_, so it is built first and destroyed last.
TestEngine::TestEngine() : messenger_(runner_) {}

std::optional<std::chrono::nanoseconds> TestEngine::ProcessMessages() {
  ++processCalls;
  runner_.RunPending();
  return nextTask;
}

PluginRegistrar& TestEngine::GetRegistrarForPlugin(const std::string& pluginName) {
  // A new name inserts a null pointer, which marks the first request.
  auto& registrar = registrars_[pluginName];
  if (!registrar) {
    registrar = std::make_unique<TestPluginRegistrar>(messenger_);
    registeredPlugins.push_back(pluginName);
  }
  return *registrar;
}

std::optional<std::intptr_t> TestEngine::OfferToPlugins(const WindowMessage& message) const {
  for (const auto& [name, registrar] : registrars_) {
    if (auto result = registrar->Offer(message)) {
      return result;
    }
  }
  return std::nullopt;
}

TestViewController::TestViewController(std::unique_ptr<TestEngine> engine, NativeWindow view)
    : engine_(std::move(engine)), view_(view) {}

std::optional<std::intptr_t> TestViewController::HandleTopLevelWindowProc(
    const WindowMessage& message) {
  return engine_ ? engine_->OfferToPlugins(message) : std::nullopt;
}

}  // namespace engine::testing
