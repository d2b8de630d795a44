/*
 * Checks that DeviceInfo::fromJson copies device_id and public_key unchanged from an object, and
 * that it throws ShapeFailure when public_key is absent, when it is a number, or when the whole
 * value is an array.
 */
#include "app/model/device_info.h"

#include <gtest/gtest.h>

#include "app/failures.h"

namespace {

using app::ShapeFailure;
using nlohmann::json;

TEST(DeviceInfoTest, ReadsBothMembersAndRequiresThem) {
  const app::DeviceInfo info = app::DeviceInfo::fromJson(
      {{"device_id", "0b7c3a52-1f6e-4a8e-9d1a-3c5e7f9a1b2c"}, {"public_key", "a+b/c="}});
  EXPECT_EQ(info.deviceId, "0b7c3a52-1f6e-4a8e-9d1a-3c5e7f9a1b2c");
  EXPECT_EQ(info.publicKey, "a+b/c=");
  EXPECT_THROW(app::DeviceInfo::fromJson({{"device_id", "x"}}), ShapeFailure);
  EXPECT_THROW(app::DeviceInfo::fromJson({{"device_id", "x"}, {"public_key", 1}}), ShapeFailure);
  EXPECT_THROW(app::DeviceInfo::fromJson(json::array()), ShapeFailure);
}

}  // namespace
