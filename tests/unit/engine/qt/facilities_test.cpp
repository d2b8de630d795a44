#include <gtest/gtest.h>

#include "engine/qt/url_launcher.h"
#include "engine/qt/version_reader.h"

namespace engine::qt {
namespace {

TEST(UrlLauncher, OpensOnlyWebPages) {
  for (const char* url : {"https://tarvoneth.example/download", "http://example.com/a?b=c"}) {
    EXPECT_TRUE(IsLaunchableUrl(url)) << url;
  }
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x",
                          "https://", "/usr/bin/xterm", "", "data:text/html,hi"}) {
    EXPECT_FALSE(IsLaunchableUrl(url)) << url;
    EXPECT_FALSE(LaunchUrl(url)) << url;
  }
}

TEST(VersionReader, ReadsTheProductVersionBackFromTheExecutable) {
  EXPECT_EQ(ReadProductVersion(TARVONETH_VERSION_FIXTURE), QStringLiteral("1.2.0"))
      << "cut at the '+'";
  EXPECT_EQ(ReadProductVersion(TARVONETH_HOST_EXECUTABLE), QStringLiteral("1.1.0"));
  EXPECT_EQ(ReadProductVersion("/proc/self/exe"), QString()) << "a program without the block";
  EXPECT_EQ(ReadProductVersion("/nonexistent"), QString());
}

}  // namespace
}  // namespace engine::qt
