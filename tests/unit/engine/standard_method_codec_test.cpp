/*
 * Tests how method calls and their answers are laid out on top of the value codec. A call is a
 * name followed by one argument, and an answer is an envelope whose first byte tells success from
 * error. Round trips cover the good forms, and hand-built bytes cover an empty answer and the
 * malformed ones.
 */
#include "engine/standard_method_codec.h"

#include <gtest/gtest.h>

#include "contract/agent_contract.h"
#include "engine/standard_codec.h"

namespace engine {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace codec = StandardMethodCodec;

TEST(StandardMethodCodec, CallRoundTrips) {
  const MethodCall call{contract::agent_channel::method::kModifyTunnel,
                        EncodableMap{{contract::agent_channel::arg::kPrivateIp, "10.7.0.2"}}};
  const auto decoded = codec::DecodeMethodCall(codec::EncodeMethodCall(call));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value().method, contract::agent_channel::method::kModifyTunnel);
  EXPECT_EQ(decoded.value().argument, call.argument);
}

TEST(StandardMethodCodec, EnvelopesRoundTrip) {
  const auto success = codec::DecodeResponse(codec::EncodeSuccessEnvelope(std::int32_t{1}));
  ASSERT_TRUE(success.ok());
  EXPECT_EQ(success.value().kind, MethodResponse::Kind::kSuccess);
  EXPECT_EQ(success.value().value, EncodableValue(std::int32_t{1}));

  const auto error =
      codec::DecodeResponse(codec::EncodeErrorEnvelope("E_CODE", "it failed", EncodableList{1}));
  ASSERT_TRUE(error.ok());
  EXPECT_EQ(error.value().kind, MethodResponse::Kind::kError);
  EXPECT_EQ(error.value().errorCode, "E_CODE");
  EXPECT_EQ(error.value().errorMessage, "it failed");
  EXPECT_EQ(error.value().value, EncodableValue(EncodableList{1}));

  // An empty message travels as null.
  const Bytes noMessage = codec::EncodeErrorEnvelope("E", "", EncodableValue());
  // The leading 1 marks an error; then come the code as a one-byte text, the message and the
  // details, both null here.
  EXPECT_EQ(noMessage, (Bytes{1, codec_tag::kText, 1, 'E', codec_tag::kNull, codec_tag::kNull}));

  // No bytes at all is a valid answer and means not implemented, so decoding succeeds instead of
  // reporting an error.
  const auto missing = codec::DecodeResponse(Bytes{});
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing.value().kind, MethodResponse::Kind::kNotImplemented);
}

TEST(StandardMethodCodec, MalformedCallsAndEnvelopesAreRefused) {
  const Bytes name = EncodeValue("m");
  // Appends a tail to a copy of the encoded name, so each malformed call below starts with a valid
  // method name.
  auto with = [&name](Bytes tail) {
    Bytes bytes = name;
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  // In order: no input, a name that is not text, a name without an argument, a second value after
  // the argument, and an argument with an unknown tag.
  for (const Bytes& call : {Bytes{}, EncodeValue(std::int32_t{3}), name,
                            with({codec_tag::kNull, codec_tag::kNull}), with({99})}) {
    EXPECT_FALSE(codec::DecodeMethodCall(call).ok());
  }
  const std::vector<Bytes> envelopes = {
      {2, codec_tag::kNull},                    // unknown envelope
      {0},                                      // success without a value
      {0, codec_tag::kNull, codec_tag::kNull},  // trailing value
      {1, codec_tag::kInt32, 0, 0, 0, 0, codec_tag::kNull, codec_tag::kNull},  // code not text
      {1, codec_tag::kText, 1, 'E', codec_tag::kTrue, codec_tag::kNull},       // message not text
      {1, codec_tag::kText, 1, 'E', codec_tag::kNull},                         // no details
  };
  for (const auto& envelope : envelopes) {
    // Each envelope must match its form exactly; one value too few or too many is refused just
    // like a wrong type.
    EXPECT_FALSE(codec::DecodeResponse(envelope).ok());
  }
}

}  // namespace
}  // namespace engine
