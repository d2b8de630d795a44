/*
 * Drives method calls through a channel and a queued messenger on a task runner that moves only
 * when the test tells it to. A call travels as a queued message to the handler, and its answer
 * travels back as another queued message that ends in the fixture's replies list. The tests pin
 * the order of those deliveries, the single answer owed to each call, the error codes for bad
 * bytes, and who keeps the handler.
 */
#include "engine/method_channel.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/queued_messenger.h"
#include "engine/standard_method_codec.h"
#include "engine/testing/manual_task_runner.h"

namespace engine {
namespace {

class MethodChannelTest : public ::testing::Test {
 protected:
  testing::ManualTaskRunner runner;
  // Declaration order matters: the messenger is built on the runner and the channel on the
  // messenger, so they are also destroyed in the reverse order.
  QueuedMessenger messenger{runner};
  MethodChannel channel{messenger, "test/channel"};
  std::vector<MethodResponse> replies;

  void Invoke(const std::string& method, EncodableValue argument = {}) {
    channel.InvokeMethod(method, std::move(argument), [this](MethodResponse response) {
      replies.push_back(std::move(response));
    });
  }
};

TEST_F(MethodChannelTest, CallAndReplyEachArriveInALaterTurn) {
  std::vector<std::string> seen;
  channel.SetMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    seen.push_back(call.method);
    result->Success(call.argument);
  });

  Invoke("echo", "hello");
  EXPECT_TRUE(seen.empty()) << "a call must never be delivered by a direct call";

  // RunPending runs a single turn, which delivers the call; the answer given inside the handler is
  // queued behind it and needs the second RunPending below.
  runner.RunPending();
  EXPECT_EQ(seen, std::vector<std::string>{"echo"});
  EXPECT_TRUE(replies.empty()) << "the reply comes in a turn of its own";

  runner.RunPending();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].kind, MethodResponse::Kind::kSuccess);
  EXPECT_EQ(replies[0].value, EncodableValue("hello"));
}

TEST_F(MethodChannelTest, CallsAreHandledInTheOrderSent) {
  std::vector<std::string> seen;
  channel.SetMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    seen.push_back(call.method);
    result->Success();
  });
  Invoke("first");
  Invoke("second");
  runner.RunUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(replies.size(), 2u);
}

TEST_F(MethodChannelTest, ResultIsOneShot) {
  // Only the first answer counts. The three later ones, whatever their kind, are ignored, so the
  // caller sees one reply holding 1.
  channel.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
    result->Success(std::int32_t{1});
    result->Success(std::int32_t{2});
    result->Error("late", "ignored");
    result->NotImplemented();
  });
  Invoke("once");
  runner.RunUntilIdle();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].value, EncodableValue(std::int32_t{1}));
}

TEST_F(MethodChannelTest, EveryCallGetsExactlyOneAnswer) {
  // No handler on the channel: not implemented.
  Invoke("nobody");
  runner.RunUntilIdle();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].kind, MethodResponse::Kind::kNotImplemented);

  // A handler that drops its result unanswered: an error, not silence.
  channel.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult>) {});
  // The handler's result is destroyed without an answer as the handler returns, and that
  // destruction is what produces the "unanswered" error.
  Invoke("dropped");
  runner.RunUntilIdle();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1].kind, MethodResponse::Kind::kError);
  EXPECT_EQ(replies[1].errorCode, "unanswered");

  // A message that is not a method call never reaches the handler.
  bool reached = false;
  channel.SetMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
    reached = true;
    result->Success();
  });
  std::optional<MethodResponse> raw;
  // Sent through the messenger directly, since InvokeMethod would encode a proper call. The sender
  // still gets an answer, an error envelope that has to be decoded by hand here.
  messenger.Send("test/channel", {0xEE}, [&](std::vector<std::uint8_t> bytes) {
    raw = StandardMethodCodec::DecodeResponse(bytes).value();
  });
  runner.RunUntilIdle();
  EXPECT_FALSE(reached);
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->errorCode, "malformed-call");
}

TEST_F(MethodChannelTest, UndecodableReplyArrivesAsError) {
  messenger.SetMessageHandler("test/channel", [](std::vector<std::uint8_t>, BinaryReply reply) {
    // This handler replaces the channel's own decoding and answers with bytes that form no
    // envelope, so the failure shows on the calling side.
    reply({7, 7, 7});
  });
  Invoke("garbled");
  runner.RunUntilIdle();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].errorCode, "malformed-reply");
}

TEST_F(MethodChannelTest, DroppingTheChannelObjectKeepsTheHandler) {
  {
    MethodChannel temporary(messenger, "other");
    temporary.SetMethodCallHandler(
        [](const MethodCall&, std::unique_ptr<MethodResult> result) { result->Success("kept"); });
  }
  // A second channel of the same name reaches the handler set through the first one, because the
  // registration lives in the messenger under the name.
  MethodChannel caller(messenger, "other");
  std::optional<MethodResponse> reply;
  caller.InvokeMethod("any", {}, [&](MethodResponse response) { reply = response; });
  runner.RunUntilIdle();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->value, EncodableValue("kept"));
}

TEST(QueuedMessenger, DeliveriesQueuedAtItsDestructionAreDropped) {
  testing::ManualTaskRunner runner;
  bool delivered = false;
  {
    QueuedMessenger messenger(runner);
    messenger.SetMessageHandler("c",
                                [&](std::vector<std::uint8_t>, BinaryReply) { delivered = true; });
    // Still queued when the messenger goes out of scope; the runner outlives it and is then run to
    // show that the delivery does nothing.
    messenger.Send("c", {}, nullptr);
  }
  runner.RunUntilIdle();
  EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace engine
