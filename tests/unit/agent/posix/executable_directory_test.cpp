#include "agent/executable_directory.h"

#include <gtest/gtest.h>

#include "support/agent_fixture.h"

namespace {

TEST(ExecutableDirectory, IsTheFolderOfTheRunningProgram) {
  // The test program is built into the same folder as the key library.
  EXPECT_EQ(std::filesystem::canonical(agent::ExecutableDirectory()),
            std::filesystem::canonical(test_support::ProgramDirectory()));
}

}  // namespace
