// The UI side's readers of outside text: the controller's answers (charset decoding, the
// envelope, the connect answer, the server list, the version) and the agent's JSON texts (the
// client info and a server record). The input's first byte picks the reader and the status,
// the bytes up to the first line break are the Content-Type, the rest is the body. A reader
// either gives its record or throws one of the two failures; nothing else may escape.
#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "app/body_text.h"
#include "app/connect_answer.h"
#include "app/controller_reply.h"
#include "app/failures.h"
#include "app/log_text.h"
#include "app/model/device_info.h"
#include "app/model/fetch_server.h"
#include "app/model/json_members.h"
#include "app/model/server.h"
#include "app/version_info.h"
#include "support/fuzz_support.h"

namespace {

using fuzz_support::Require;

constexpr int kStatuses[] = {200, 400, 404, 500};

// A server written and read again is the same server, but for the grade, which is not written.
void CheckServer(const app::Server& server) {
  const std::string text = server.toJson().dump();
  const app::Server again = app::Server::fromJson(nlohmann::json::parse(text));
  const app::Server expected(server.idx(), server.serverName(), server.countryCode(),
                             server.publicIp(), server.dns(), server.port(), server.publicKey());
  Require(again == expected, "a server read back from its JSON differs");
}

void ReadConnectAnswer(const app::ControllerReply& reply) {
  const app::ConnectAnswer answer = app::ConnectAnswer::read(reply);
  Require(answer.status == reply.status(), "the connect answer lost its status");
  if (answer.outcome == app::ConnectAnswer::Outcome::kServerError) {
    Require(reply.status() >= 500, "a server error below 500");
  }
}

// What the log escaping gives ends no line and holds no control character.
void CheckLogText(const QString& text) {
  for (const QChar c : app::quotedForLog(text)) {
    const char16_t u = c.unicode();
    Require(u >= 0x20 && !(u >= 0x7F && u <= 0x9F) && u != 0x2028 && u != 0x2029,
            "escaped log text holds a control character");
  }
}

// Only servers whose values the tunnel configuration takes are listed.
void ReadServerList(const app::ControllerReply& reply) {
  for (const app::Server& server : app::readServerList(reply)) {
    Require(!app::findInvalidField(server).has_value(), "an unusable server was listed");
    CheckServer(server);
    CheckLogText(server.serverName());
  }
}

void ReadVersion(const app::ControllerReply& reply) {
  app::VersionInfo::fromEnvelope(reply.envelope());
}

// The agent's texts arrive as UTF-8 over the channel.
void ReadClientInfo(const QByteArray& body) {
  app::DeviceInfo::fromJson(app::json::parse(QString::fromUtf8(body)));
}

void ReadLastServer(const QByteArray& body) {
  CheckServer(app::Server::fromJson(app::json::parse(QString::fromUtf8(body))));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The readers log every record they read; a run reads millions.
  QLoggingCategory::setFilterRules(QStringLiteral("tarvoneth.*=false"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::uint8_t selector = data[0];
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  const qsizetype newline = rest.indexOf('\n');
  const QByteArray contentType = newline < 0 ? QByteArray() : rest.left(newline);
  const QByteArray body = newline < 0 ? rest : rest.mid(newline + 1);
  const app::ControllerReply reply(kStatuses[(selector >> 4) % std::size(kStatuses)],
                                   QStringLiteral("Reason"), contentType, body);
  try {
    switch ((selector & 0x0F) % 5) {
      case 0:
        ReadConnectAnswer(reply);
        break;
      case 1:
        ReadServerList(reply);
        break;
      case 2:
        ReadVersion(reply);
        break;
      case 3:
        ReadClientInfo(body);
        break;
      default:
        ReadLastServer(body);
        break;
    }
  } catch (const app::RecoverableFailure& failure) {
    Require(!failure.text().isEmpty(), "a failure without a text");
  } catch (const app::ShapeFailure& failure) {
    Require(!failure.text().isEmpty(), "a failure without a text");
  }
  return 0;
}
