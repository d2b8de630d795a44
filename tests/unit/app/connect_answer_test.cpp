/*
 * Checks how a controller reply is read. A 503 becomes a server error without its body being
 * parsed; status 200 with code v-0000 and an address is a grant; the other well-formed replies
 * here are refusals that carry the message. Text that is no JSON raises RecoverableFailure, JSON
 * of the wrong shape ShapeFailure. VersionInfo is held to the same shape rule.
 */
#include "app/connect_answer.h"

#include <gtest/gtest.h>

#include "app/failures.h"
#include "app/version_info.h"

namespace {

using app::ConnectAnswer;
using app::ControllerReply;
using Outcome = ConnectAnswer::Outcome;

// The content type is fixed to JSON in UTF-8, so the tests differ only in status, reason and body.
ControllerReply reply(int status, QByteArray body, QString reason = {}) {
  return ControllerReply(status, std::move(reason), "application/json; charset=utf-8",
                         std::move(body));
}

TEST(ConnectAnswerTest, ReadsGrantsRefusalsAndServerErrors) {
  // A grant needs both status 200 and code v-0000: a 201 with that code is refused, and so is a
  // 200 without a code. A refusal leaves privateIp empty even when the body carries an address in
  // data.
  const struct {
    int status;
    QByteArray body;
    Outcome outcome;
    QString privateIp;
    QString message;
  } cases[] = {
      {200, R"({"code":"v-0000","data":"10.77.0.2","message":""})", Outcome::kGranted, "10.77.0.2",
       ""},
      {200, R"({"code":"v-1001","data":null,"message":"Gone"})", Outcome::kRefused, "", "Gone"},
      {200, R"({"data":"10.77.0.2","message":"No code"})", Outcome::kRefused, "", "No code"},
      {201, R"({"code":"v-0000","data":"10.77.0.2","message":"Created is no grant"})",
       Outcome::kRefused, "", "Created is no grant"},
      {404, R"({"code":"v-4040","message":"Not here"})", Outcome::kRefused, "", "Not here"},
      {199, R"({"message":"Early"})", Outcome::kRefused, "", "Early"},
  };
  for (const auto& c : cases) {
    const ConnectAnswer answer = ConnectAnswer::read(reply(c.status, c.body));
    EXPECT_EQ(answer.outcome, c.outcome) << c.body.data();
    EXPECT_EQ(answer.privateIp, c.privateIp) << c.body.data();
    EXPECT_EQ(answer.message, c.message) << c.body.data();
    EXPECT_EQ(answer.status, c.status);
  }
}

TEST(ConnectAnswerTest, ServerErrorsKeepStatusAndReasonAndLeaveTheBodyUnread) {
  // This body would raise a failure if it were parsed, so getting an answer at all shows that it
  // was left alone.
  const ConnectAnswer answer =
      ConnectAnswer::read(reply(503, "<html>not json</html>", "Service Unavailable"));
  EXPECT_EQ(answer.outcome, Outcome::kServerError);
  EXPECT_EQ(answer.status, 503);
  EXPECT_EQ(answer.reasonPhrase, "Service Unavailable");
}

TEST(ConnectAnswerTest, BadBodiesFailByTheirKind) {
  EXPECT_THROW(ConnectAnswer::read(reply(200, "not json")), app::RecoverableFailure);
  EXPECT_THROW(ConnectAnswer::read(reply(400, "")), app::RecoverableFailure);
  EXPECT_THROW(ConnectAnswer::read(reply(200, R"(["v-0000"])")), app::ShapeFailure);
  EXPECT_THROW(ConnectAnswer::read(reply(200, R"({"code":"v-0000","data":167772162})")),
               app::ShapeFailure);
  EXPECT_THROW(ConnectAnswer::read(reply(200, R"({"code":"v-0000"})")), app::ShapeFailure);
  // A refusal must bring a message; the same status and code with one is read without trouble
  // above.
  EXPECT_THROW(ConnectAnswer::read(reply(404, R"({"code":"v-4040"})")), app::ShapeFailure);
}

TEST(VersionInfoTest, ReadsVersionAndDownloadPageFromData) {
  const app::VersionInfo info = app::VersionInfo::fromEnvelope(nlohmann::json::parse(
      R"({"code":"v-0000","data":{"version":"1.1.1","download_url":"https://x.test/d"}})"));
  EXPECT_EQ(info.version, "1.1.1");
  EXPECT_EQ(info.downloadUrl, "https://x.test/d");
  // None of these has both strings inside a data object: the version is a number, the address is
  // absent, data is a plain string, or data is missing.
  for (const char* envelope : {R"({"data":{"version":1.2,"download_url":"u"}})",
                               R"({"data":{"version":"1.2"}})", R"({"data":"1.2"})", R"({})"}) {
    EXPECT_THROW(app::VersionInfo::fromEnvelope(nlohmann::json::parse(envelope)), app::ShapeFailure)
        << envelope;
  }
}

}  // namespace
