/*
 * Converts a server record between the controller's JSON and a Server, and derives its grade, its
 * label and its fitness for the tunnel configuration. fromJson throws at the first member that
 * does not fit, so the caller gets a whole Server or none. It checks shapes only; whether the
 * values can be used is asked of the finished Server through findInvalidField. Since toJson leaves
 * out the grade, reading its output back gives STEP0.
 */
#include "app/model/server.h"

#include <QMetaEnum>
#include <string>
#include <utility>

#include "app/debug_log.h"
#include "app/model/json_members.h"

namespace app {

Server::Server(QString idx, QString serverName, QString countryCode, QString publicIp, QString dns,
               qint64 port, QString publicKey, SERVER_STATE state)
    : idx_(std::move(idx)),
      serverName_(std::move(serverName)),
      countryCode_(std::move(countryCode)),
      publicIp_(std::move(publicIp)),
      dns_(std::move(dns)),
      port_(port),
      publicKey_(std::move(publicKey)),
      state_(state) {}

Server Server::fromJson(const nlohmann::json& object) {
  json::requireObject(object, "a server");
  // Looked up with find() because the member may be absent, which counts as 0. A null one is
  // present, though, and makes readInteger throw.
  const auto status = object.find("server_status");
  const SERVER_STATE state = serverStateFromNumber(
      status == object.end() ? 0 : json::readInteger(*status, "server_status"));

  // The name is logged as it came, before it is checked to be a string.
  const auto name = object.find("server_name");
  // Logged ahead of the required members, so a record that fails on one of them has already left
  // its name in the log.
  qCDebug(lcModel).noquote() << "server json: " +
                                    (name == object.end() ? QStringLiteral("null")
                                                          : json::logText(*name)) +
                                    ", " + serverStateText(state);

  Server server;
  // The order of these reads decides which failure is reported: with both "idx" and "port"
  // missing, the text names "idx".
  server.idx_ = json::requireString(object, "idx");
  server.serverName_ = json::requireString(object, "server_name");
  server.countryCode_ = json::requireString(object, "country_code");
  server.publicIp_ = json::requireString(object, "public_ip");
  server.port_ = json::readInteger(json::requireMember(object, "port"), "port");
  server.dns_ = json::requireString(object, "dns");
  server.publicKey_ = json::requireString(object, "public_key");
  server.state_ = state;
  return server;
}

nlohmann::ordered_json Server::toJson() const {
  // ordered_json keeps the order of insertion, where plain json would sort the keys, so the
  // assignments below fix the order of the output.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["idx"] = idx_.toStdString();
  object["server_name"] = serverName_.toStdString();
  object["country_code"] = countryCode_.toStdString();
  object["public_ip"] = publicIp_.toStdString();
  object["port"] = port_;
  object["dns"] = dns_.toStdString();
  object["public_key"] = publicKey_.toStdString();
  return object;
}

QString serverStateText(SERVER_STATE state) {
  return QStringLiteral("SERVER_STATE.") +
         QString::fromLatin1(QMetaEnum::fromType<SERVER_STATE>().valueToKey(int(state)));
}

SERVER_STATE serverStateFromNumber(qint64 status) {
  // The cast relies on the enumerators counting up from STEP0 = 0: 3 becomes STEP3, while -1 and 6
  // become STEP0. Reordering them would change what a status means.
  return status >= 1 && status <= 5 ? SERVER_STATE(status) : SERVER_STATE::STEP0;
}

std::optional<contract::ServerField> findInvalidField(const Server& server) {
  // As UTF-8, the form the values take in the agent's argument: a character outside ASCII fails.
  const std::string dns = server.dns().toStdString();
  const std::string publicKey = server.publicKey().toStdString();
  const std::string publicIp = server.publicIp().toStdString();
  const std::string port = std::to_string(server.port());
  // The values go in by position and all come from strings, so the compiler may not notice two of
  // them exchanged. Being named locals, they last until the call returns.
  return contract::FindInvalidServerField(
      contract::ServerRecordValues{dns, publicKey, publicIp, port});
}

QString ServerLabel(const Server& server) {
  // "kr" and "Seoul" give "KR-Seoul"; an empty country code still leaves the dash, as in "-Seoul".
  return server.countryCode().toUpper() + QLatin1Char('-') + server.serverName();
}

}  // namespace app
