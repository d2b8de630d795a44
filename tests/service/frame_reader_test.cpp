/*
 * Feeds encoded frames to a FrameReader in pieces of chosen sizes and checks what comes out.
 * ReadAll appends a piece, then calls Next until it asks for more, and collects the frames up to
 * the first refusal. The tests use it to show that the cutting doesn't depend on how the bytes
 * arrive, that a malformed frame ends the stream for good, and that a payload of exactly the limit
 * passes.
 */
#include "service/frame_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace service {
namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (const int v : values) {
    bytes.push_back(static_cast<std::uint8_t>(v));
  }
  return bytes;
}

// Everything the reader gives for `stream` fed in pieces of `piece` bytes: frames, and then
// the refusal if there is one.
std::vector<FrameReader::Result> ReadAll(const std::vector<std::uint8_t>& stream,
                                         std::size_t piece) {
  FrameReader reader;
  std::vector<FrameReader::Result> results;
  // The step is `piece`, so it must be above zero or the loop would not advance.
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const std::size_t size = std::min(piece, stream.size() - at);
    reader.Append({stream.data() + at, size});
    // One piece can complete several frames, so the reader is drained before the next Append.
    while (true) {
      auto next = reader.Next();
      if (std::holds_alternative<FrameReader::NeedMore>(next)) {
        break;
      }
      const bool refused = std::holds_alternative<FrameReader::Malformed>(next);
      results.push_back(std::move(next));
      // A failed reader keeps answering Malformed, so without this return the inner loop would not
      // end.
      if (refused) {
        return results;
      }
    }
  }
  return results;
}

TEST(FrameReader, CutsFramesOutOfAStreamHoweverItArrives) {
  // The second id has four different bytes and its top bit set, which shows up a wrong byte order.
  // The 300-byte payload gives a length of 305, which needs a second length byte.
  const std::vector<Frame> frames = {
      {FrameKind::kCall, 1, {'a', 'b', 'c'}},
      {FrameKind::kReply, 0xfedcba98, {}},
      {FrameKind::kEvent, 0, std::vector<std::uint8_t>(300, 7)},
  };
  std::vector<std::uint8_t> stream;
  for (const Frame& frame : frames) {
    AppendFrame(frame, stream);
  }
  // The length counts kind, id and payload but not itself: 1 + 4 + 3 = 8, and with its own four
  // bytes the frame takes 12.
  EXPECT_EQ(std::vector<std::uint8_t>(stream.begin(), stream.begin() + 12),
            Bytes({8, 0, 0, 0, 1, 1, 0, 0, 0, 'a', 'b', 'c'}))
      << "length, kind, id little-endian, payload";
  // Pieces of 1, 2 and 5 split the head, 9 ends right after the first one, and 100 holds the first
  // two frames (12 + 9 bytes) with part of the third.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{9},
                                  std::size_t{100}, stream.size()}) {
    const auto results = ReadAll(stream, piece);
    ASSERT_EQ(results.size(), frames.size()) << "pieces of " << piece;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const auto& frame = std::get<Frame>(results[i]);
      EXPECT_EQ(frame.kind, frames[i].kind);
      EXPECT_EQ(frame.requestId, frames[i].requestId);
      EXPECT_EQ(frame.payload, frames[i].payload);
    }
  }
}

TEST(FrameReader, RefusesAMalformedStreamAtOnceAndForGood) {
  const std::vector<std::uint8_t> aGoodFrame = EncodeFrame({FrameKind::kCall, 1, {'x'}});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> stream;
    const char* reason;
  };
  // A length of 4 cannot cover the 5 bytes of kind and id. {6, 0, 1, 0} reads as 6 + 65536 =
  // 65542.
  const std::vector<Case> cases = {
      {"shorter than its head", Bytes({4, 0, 0, 0, 1, 0, 0, 0}), "shorter than its head"},
      // Refused from the length alone, before a byte of the payload has come.
      {"over the limit", Bytes({6, 0, 1, 0}), "over the limit"},
      {"the largest length", Bytes({255, 255, 255, 255}), "over the limit"},
      {"kind 0", Bytes({5, 0, 0, 0, 0}), "unknown kind 0"},
      {"kind 4", Bytes({6, 0, 0, 0, 4, 1, 0, 0, 0, 9}), "unknown kind 4"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> stream = aGoodFrame;
    stream.insert(stream.end(), c.stream.begin(), c.stream.end());
    stream.insert(stream.end(), aGoodFrame.begin(), aGoodFrame.end());
    // Fed as one piece, so the good frame behind the bad one is already in the reader when it
    // refuses; it must still not come out.
    const auto results = ReadAll(stream, stream.size());
    ASSERT_EQ(results.size(), 2u) << c.what << ": the frame before it, then the refusal";
    EXPECT_TRUE(std::holds_alternative<Frame>(results[0])) << c.what;
    const auto* refused = std::get_if<FrameReader::Malformed>(&results[1]);
    ASSERT_NE(refused, nullptr) << c.what;
    EXPECT_THAT(refused->reason, ::testing::HasSubstr(c.reason)) << c.what;
  }
  FrameReader reader;
  reader.Append(Bytes({4, 0, 0, 0}));
  reader.Next();
  reader.Append(aGoodFrame);
  EXPECT_TRUE(std::holds_alternative<FrameReader::Malformed>(reader.Next())) << "stays failed";
  EXPECT_TRUE(reader.failed());
}

TEST(FrameReader, TakesAFrameOfExactlyTheLimit) {
  // The length on the wire is five more than kMaxFramePayload, so the limit has to be measured on
  // the payload alone.
  const Frame largest{FrameKind::kCall, 3, std::vector<std::uint8_t>(kMaxFramePayload, 1)};
  const auto results = ReadAll(EncodeFrame(largest), 4096);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(std::get<Frame>(results[0]).payload.size(), kMaxFramePayload);
}

}  // namespace
}  // namespace service
