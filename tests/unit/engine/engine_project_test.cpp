/*
 * Checks that a project built on a relative folder joins its asset, ICU and library paths onto
 * that folder and starts with no entrypoint or arguments. The test engine is checked too:
 * registrars looked up by name, window messages offered to their delegates, and one task turn per
 * ProcessMessages call.
 */
#include "engine/engine_project.h"

#include <gtest/gtest.h>

#include "engine/testing/test_engine.h"

namespace engine {
namespace {

TEST(EngineProject, PathsStayRelativeToTheBaseFolder) {
  const EngineProject project("data");
  EXPECT_EQ(project.assetsPath(), std::filesystem::path("data") / "app_assets");
  EXPECT_EQ(project.icuDataPath(), std::filesystem::path("data") / "icudtl.dat");
  EXPECT_EQ(project.appLibraryPath(), std::filesystem::path("data") / "app.so");
  EXPECT_TRUE(project.entrypoint().empty());
  EXPECT_TRUE(project.entrypointArguments().empty());
}

TEST(TestEngine, RegistrarsAreKeptByNameAndOfferedWindowMessagesInOrder) {
  testing::TestEngine engine;
  PluginRegistrar& frame = engine.GetRegistrarForPlugin("window_frame");
  EXPECT_EQ(&frame, &engine.GetRegistrarForPlugin("window_frame"));
  EXPECT_EQ(&frame.messenger(), &engine.messenger());

  const int id =
      frame.AddWindowProcDelegate([](const WindowMessage& m) -> std::optional<std::intptr_t> {
        // An empty optional means the message was not handled, so 0x84 yields 2 while 0x05 leaves
        // OfferToPlugins without a value.
        return m.message == 0x84 ? std::optional<std::intptr_t>(2) : std::nullopt;
      });
  EXPECT_EQ(engine.OfferToPlugins({nullptr, 0x84, 0, 0}), 2);
  EXPECT_FALSE(engine.OfferToPlugins({nullptr, 0x05, 0, 0}).has_value());
  frame.RemoveWindowProcDelegate(id);
  EXPECT_FALSE(engine.OfferToPlugins({nullptr, 0x84, 0, 0}).has_value());
}

TEST(TestEngine, ProcessMessagesRunsOneTurnAndReportsTheNextTask) {
  testing::TestEngine engine;
  int runs = 0;
  engine.runner().PostTask([&] {
    ++runs;
    // Posted from inside a running task, so it waits for the next turn: runs is 1 after the first
    // ProcessMessages and 2 after the second.
    engine.runner().PostTask([&] { ++runs; });
  });
  engine.nextTask = std::chrono::milliseconds(16);
  EXPECT_EQ(engine.ProcessMessages(), std::chrono::nanoseconds(std::chrono::milliseconds(16)));
  EXPECT_EQ(runs, 1);
  engine.nextTask.reset();
  EXPECT_FALSE(engine.ProcessMessages().has_value());
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace engine
