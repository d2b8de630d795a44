#pragma once

#include <windows.h>

#include <memory>

#include "engine/engine.h"
#include "engine/testing/test_engine.h"

namespace wine_test {

// The engine library's stand-in for the host: a test engine whose view is a real child window,
// and a DPI of the test's choosing for every monitor.
class TestEmbedder final : public engine::Embedder {
 public:
  unsigned GetDpiForMonitor(engine::NativeMonitor) override { return dpi; }
  void ResyncOutputStreams() override {}
  std::unique_ptr<engine::ViewController> CreateViewController(
      int width, int height, const engine::EngineProject& project) override;

  unsigned dpi = 96;
  bool startFails = false;
  int viewWidth = 0;
  int viewHeight = 0;
  std::filesystem::path appLibrary;
  // The engine and view of the last controller made (owned by the controller).
  engine::testing::TestEngine* engine = nullptr;
  HWND view = nullptr;
};

}  // namespace wine_test
