#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <optional>

#include "contract/server_record.h"

namespace app {

// One VPN server as the controller lists it. A value: a list and the main screen each hold
// their own copies, so choosing a server changes `isSelected` only on the copy that was
// chosen. Its fields are also Qt properties, read-only but the selection.
class Server {
  Q_GADGET
  Q_PROPERTY(QString idx READ idx CONSTANT)
  Q_PROPERTY(QString serverName READ serverName CONSTANT)
  Q_PROPERTY(QString countryCode READ countryCode CONSTANT)
  Q_PROPERTY(QString publicIp READ publicIp CONSTANT)
  Q_PROPERTY(QString dns READ dns CONSTANT)
  Q_PROPERTY(qint64 port READ port CONSTANT)
  Q_PROPERTY(QString publicKey READ publicKey CONSTANT)
  Q_PROPERTY(SERVER_STATE state READ state CONSTANT)
  Q_PROPERTY(bool isSelected READ isSelected WRITE setSelected)

 public:
  // The server's grade in six steps; STEP0 is also what an absent or unknown status becomes.
  enum class SERVER_STATE { STEP0, STEP1, STEP2, STEP3, STEP4, STEP5 };
  Q_ENUM(SERVER_STATE)

  Server() = default;
  Server(QString idx, QString serverName, QString countryCode, QString publicIp, QString dns,
         qint64 port, QString publicKey, SERVER_STATE state = SERVER_STATE::STEP0);

  // Reads a decoded JSON object. "server_status" is optional; every other member is required.
  static Server fromJson(const nlohmann::json& object);
  // Exactly seven members, in this order: "idx", "server_name", "country_code", "public_ip",
  // "port", "dns", "public_key". The grade and the selection are not written.
  nlohmann::ordered_json toJson() const;

  const QString& idx() const { return idx_; }
  const QString& serverName() const { return serverName_; }
  const QString& countryCode() const { return countryCode_; }
  const QString& publicIp() const { return publicIp_; }
  const QString& dns() const { return dns_; }
  qint64 port() const { return port_; }
  const QString& publicKey() const { return publicKey_; }
  SERVER_STATE state() const { return state_; }
  bool isSelected() const { return isSelected_; }
  void setSelected(bool selected) { isSelected_ = selected; }

  friend bool operator==(const Server&, const Server&) = default;

 private:
  QString idx_;
  QString serverName_;
  QString countryCode_;
  QString publicIp_;
  QString dns_;
  qint64 port_ = 0;
  QString publicKey_;
  SERVER_STATE state_ = SERVER_STATE::STEP0;
  bool isSelected_ = false;
};

using SERVER_STATE = Server::SERVER_STATE;

// The grade's text form: "SERVER_STATE." followed by the value's name, as in "SERVER_STATE.STEP3".
QString serverStateText(SERVER_STATE state);

// The grade for a status number: 1 to 5 give STEP1 to STEP5, everything else STEP0.
SERVER_STATE serverStateFromNumber(qint64 status);

// The first of "dns", "public_key", "public_ip" and "port" whose value the tunnel configuration
// would not take, by the rules the agent applies before it writes the configuration; nothing
// when the server can be connected to.
std::optional<contract::ServerField> findInvalidField(const Server& server);

// "CC-Name", as the window and the notifications name a server: the country code in upper
// case, "-", the server's name.
QString ServerLabel(const Server& server);

}  // namespace app
