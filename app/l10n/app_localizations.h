#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace app {

// The texts of the UI in one language: one per message key; updateQuestion is built from the
// version text.
class AppLocalizations {
 public:
  virtual ~AppLocalizations() = default;

  virtual QString fetchingServerList() const = 0;
  virtual QString connecting() const = 0;
  virtual QString vpnConnected() const = 0;
  virtual QString vpnDisconnected() const = 0;
  virtual QString change() const = 0;
  virtual QString alert() const = 0;
  virtual QString unableToChangeServer() const = 0;
  virtual QString error() const = 0;
  virtual QString canNotConnectToServer() const = 0;
  virtual QString failCheckConnection() const = 0;
  virtual QString close() const = 0;
  virtual QString selectServer() const = 0;
  virtual QString upgrade() const = 0;
  virtual QString updateQuestion(const QString& version) const = 0;
  // Why a connect or disconnect that the user started failed, in the user's words.
  virtual QString controllerUnreachable() const = 0;
  virtual QString vpnServerNoAnswer() const = 0;
  virtual QString answerNotUnderstood() const = 0;
  virtual QString tunnelNotStarted() const = 0;
  virtual QString tunnelNotStopped() const = 0;
  // The update's download page could not be opened.
  virtual QString downloadPageNotOpened() const = 0;
  // The VPN service on this computer: not running, refusing the user, busy with another user's
  // tunnel, unable to block the traffic outside the tunnel.
  virtual QString serviceNotRunning() const = 0;
  virtual QString notAuthorized() const = 0;
  virtual QString authorityUnavailable() const = 0;
  virtual QString tunnelInUse() const = 0;
  virtual QString trafficBlockFailed() const = 0;
  // The VPN configuration file could not be written on this computer.
  virtual QString configNotWritten() const = 0;
  // The tunnel died and is being brought back; it came back on a server; the settings choice
  // that blocks traffic meanwhile; a newer version is out (a notification).
  virtual QString reconnecting() const = 0;
  // The status while another user's tunnel is up and this window holds none.
  virtual QString inUseElsewhere() const = 0;
  virtual QString reconnectedTo(const QString& server) const = 0;
  virtual QString blockWhenDropped() const = 0;
  // The settings choice that lets the local network through the block, and what it opens.
  virtual QString allowLocalNetwork() const = 0;
  virtual QString allowLocalNetworkHelp() const = 0;
  virtual QString updateAvailable(const QString& version) const = 0;
  // The settings page: its title, its choices, and the language choice that follows the system.
  virtual QString settings() const = 0;
  virtual QString launchAtLogin() const = 0;
  virtual QString connectOnStart() const = 0;
  virtual QString startHidden() const = 0;
  virtual QString language() const = 0;
  virtual QString systemLanguage() const = 0;
  // Said once on a desktop without a system tray: where the window goes and how to quit.
  virtual QString noTrayNotice() const = 0;
  // The notifications: the VPN up on a server ("KR-Seoul"), and the choice that turns them off.
  virtual QString connectedTo(const QString& server) const = 0;
  virtual QString notifications() const = 0;
  // What a screen reader says for the controls that show no text of their own: the power
  // button's action, a page's back arrow, the list's refresh, and a server row's load (its lit
  // bars of five) with whether it is the chosen server.
  virtual QString connectVpn() const = 0;
  virtual QString disconnectVpn() const = 0;
  virtual QString back() const = 0;
  virtual QString refresh() const = 0;
  virtual QString serverRowDescription(int bars, bool chosen) const = 0;
  // The title bar's cross (the dialogs' "close" confirms a message instead).
  virtual QString closeWindow() const = 0;
};

class AppLocalizationsEn final : public AppLocalizations {
 public:
  QString fetchingServerList() const override;
  QString connecting() const override;
  QString vpnConnected() const override;
  QString vpnDisconnected() const override;
  QString change() const override;
  QString alert() const override;
  QString unableToChangeServer() const override;
  QString error() const override;
  QString canNotConnectToServer() const override;
  QString failCheckConnection() const override;
  QString close() const override;
  QString selectServer() const override;
  QString upgrade() const override;
  QString updateQuestion(const QString& version) const override;
  QString controllerUnreachable() const override;
  QString vpnServerNoAnswer() const override;
  QString answerNotUnderstood() const override;
  QString tunnelNotStarted() const override;
  QString tunnelNotStopped() const override;
  QString downloadPageNotOpened() const override;
  QString serviceNotRunning() const override;
  QString notAuthorized() const override;
  QString authorityUnavailable() const override;
  QString tunnelInUse() const override;
  QString trafficBlockFailed() const override;
  QString configNotWritten() const override;
  QString reconnecting() const override;
  QString inUseElsewhere() const override;
  QString reconnectedTo(const QString& server) const override;
  QString blockWhenDropped() const override;
  QString allowLocalNetwork() const override;
  QString allowLocalNetworkHelp() const override;
  QString updateAvailable(const QString& version) const override;
  QString settings() const override;
  QString launchAtLogin() const override;
  QString connectOnStart() const override;
  QString startHidden() const override;
  QString language() const override;
  QString systemLanguage() const override;
  QString noTrayNotice() const override;
  QString connectedTo(const QString& server) const override;
  QString notifications() const override;
  QString connectVpn() const override;
  QString disconnectVpn() const override;
  QString back() const override;
  QString refresh() const override;
  QString serverRowDescription(int bars, bool chosen) const override;
  QString closeWindow() const override;
};

class AppLocalizationsKo final : public AppLocalizations {
 public:
  QString fetchingServerList() const override;
  QString connecting() const override;
  QString vpnConnected() const override;
  QString vpnDisconnected() const override;
  QString change() const override;
  QString alert() const override;
  QString unableToChangeServer() const override;
  QString error() const override;
  QString canNotConnectToServer() const override;
  QString failCheckConnection() const override;
  QString close() const override;
  QString selectServer() const override;
  QString upgrade() const override;
  QString updateQuestion(const QString& version) const override;
  QString controllerUnreachable() const override;
  QString vpnServerNoAnswer() const override;
  QString answerNotUnderstood() const override;
  QString tunnelNotStarted() const override;
  QString tunnelNotStopped() const override;
  QString downloadPageNotOpened() const override;
  QString serviceNotRunning() const override;
  QString notAuthorized() const override;
  QString authorityUnavailable() const override;
  QString tunnelInUse() const override;
  QString trafficBlockFailed() const override;
  QString configNotWritten() const override;
  QString reconnecting() const override;
  QString inUseElsewhere() const override;
  QString reconnectedTo(const QString& server) const override;
  QString blockWhenDropped() const override;
  QString allowLocalNetwork() const override;
  QString allowLocalNetworkHelp() const override;
  QString updateAvailable(const QString& version) const override;
  QString settings() const override;
  QString launchAtLogin() const override;
  QString connectOnStart() const override;
  QString startHidden() const override;
  QString language() const override;
  QString systemLanguage() const override;
  QString noTrayNotice() const override;
  QString connectedTo(const QString& server) const override;
  QString notifications() const override;
  QString connectVpn() const override;
  QString disconnectVpn() const override;
  QString back() const override;
  QString refresh() const override;
  QString serverRowDescription(int bars, bool chosen) const override;
  QString closeWindow() const override;
};

// A locale that no localization serves.
class UnsupportedLocaleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Locales are given by name ("ko_KR", "ko-KR", "iw"), as the system states them: QLocale would
// fold unknown or deprecated codes away before they could be mapped.

// The language code of a locale name, lower case, after a deprecated code is replaced by its
// preferred value ("iw" -> "he").
QString CanonicalLanguageCode(const QString& localeName);

// English or Korean by the locale's language; any other language throws
// UnsupportedLocaleError.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& localeName);

// The localization delegate: which locales it serves and loading one.
namespace AppLocalizationsDelegate {
bool isSupported(const QString& localeName);
std::unique_ptr<AppLocalizations> load(const QString& localeName);
}  // namespace AppLocalizationsDelegate

// The supported language the UI uses ("en" or "ko") for the system's preferred languages: the
// first one that is supported, else English.
QString ResolveLanguage(const QStringList& preferredLanguages);

}  // namespace app
