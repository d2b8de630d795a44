#pragma once

#include <span>

#include "engine/plugin_registrar.h"

namespace host {

// A native plug-in: the registrar name it takes from the engine and its registration entry.
struct NativePlugin {
  const char* name;
  void (*registerWithRegistrar)(engine::PluginRegistrar& registrar);
};

// Registers each plug-in, in the given order, with the engine's registrar of its name.
template <typename Engine>
void RegisterPlugins(Engine& engine, std::span<const NativePlugin> plugins) {
  for (const NativePlugin& plugin : plugins) {
    plugin.registerWithRegistrar(engine.GetRegistrarForPlugin(plugin.name));
  }
}

}  // namespace host
