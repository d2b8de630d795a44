/*
 * Picks the interface language from locale names and holds the UI texts in English and Korean. A
 * locale name is first cut to its lower-case language code, and a deprecated code is replaced by
 * the preferred one. The support check, the loading and the choice among preferred languages go
 * through that same step, so they agree on what a name means. ResolveLanguage yields a code that
 * lookupAppLocalizations accepts, and the object returned there supplies the texts through virtual
 * calls. No state is kept: the texts are literals, some with a version, a server or a load filled
 * in.
 */
#include "app/l10n/app_localizations.h"

#include <algorithm>

#include "app/l10n/language_aliases.h"

namespace app {

// Binary search, so kLanguageAliases must stay sorted by its deprecated codes in ascending order;
// an entry out of place could be missed. The comparison is case-sensitive, so the code must come
// in lower case. The result is a view either into the table or into the caller's own text, which
// therefore has to outlive it.
std::string_view CanonicalLanguage(std::string_view code) {
  const auto it = std::lower_bound(
      kLanguageAliases.begin(), kLanguageAliases.end(), code,
      [](const LanguageAlias& alias, std::string_view key) { return alias.deprecated < key; });
  // lower_bound gives the first entry not less than the code, which may be the end or a different
  // code, so both are ruled out before the entry is used. A code without an entry comes back
  // unchanged.
  return it != kLanguageAliases.end() && it->deprecated == code ? it->preferred : code;
}

// Takes the leading run of letters and drops the rest, so region, script and encoding play no
// part: for "ko_KR" the scan stops at index 2 and leaves "ko". A name that is empty or starts with
// a non-letter gives an empty code, which no localization serves. A longer word is kept whole, so
// "english" does not become "en".
QString CanonicalLanguageCode(const QString& localeName) {
  qsizetype end = 0;
  while (end < localeName.size() && localeName[end].isLetter()) {
    ++end;
  }
  // Needs a name of its own: the view returned below may point into this string, so it must live
  // until the QString has been made.
  const std::string code = localeName.left(end).toLower().toStdString();
  const std::string_view canonical = CanonicalLanguage(code);
  // The size is passed because a string_view need not end in a null character.
  return QString::fromUtf8(canonical.data(), static_cast<qsizetype>(canonical.size()));
}

// The caller owns the result. Texts are returned by value, so they stay valid after the object is
// gone, for example when the language is switched.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& localeName) {
  const QString code = CanonicalLanguageCode(localeName);
  if (code == QLatin1String("en")) {
    return std::make_unique<AppLocalizationsEn>();
  }
  if (code == QLatin1String("ko")) {
    return std::make_unique<AppLocalizationsKo>();
  }
  // The message carries the reduced code, not the name that was passed: "fr_FR" is reported as
  // "fr".
  throw UnsupportedLocaleError(
      "AppLocalizations.delegate failed to load unsupported locale \"" + code.toStdString() +
      "\". This is likely an issue with the localizations generation tool. Please file an issue "
      "on the project's tracker with a reproducible sample app and the generated "
      "localization files.");
}

namespace AppLocalizationsDelegate {

// The codes here must match the branches of lookupAppLocalizations. A code accepted here without a
// branch there would let ResolveLanguage pick a language whose loading throws.
bool isSupported(const QString& localeName) {
  const QString code = CanonicalLanguageCode(localeName);
  return code == QLatin1String("en") || code == QLatin1String("ko");
}

std::unique_ptr<AppLocalizations> load(const QString& localeName) {
  return lookupAppLocalizations(localeName);
}

}  // namespace AppLocalizationsDelegate

// The user's order decides, not the order of the supported codes: "fr-FR", "ko-KR", "en-US" gives
// "ko", because French is skipped and Korean comes before English. An empty list gives "en". The
// result is the bare code, without the region.
QString ResolveLanguage(const QStringList& preferredLanguages) {
  for (const QString& language : preferredLanguages) {
    if (AppLocalizationsDelegate::isSupported(language)) {
      return CanonicalLanguageCode(language);
    }
  }
  return QStringLiteral("en");
}

// The texts are pure virtual in the base class, so a new one needs an override in both languages;
// otherwise lookupAppLocalizations no longer compiles.
QString AppLocalizationsEn::fetchingServerList() const {
  return QStringLiteral("Fetching the server list");
}
QString AppLocalizationsEn::connecting() const {
  return QStringLiteral("Connecting");
}
QString AppLocalizationsEn::vpnConnected() const {
  return QStringLiteral("VPN Connected");
}
QString AppLocalizationsEn::vpnDisconnected() const {
  return QStringLiteral("VPN Disconnected");
}
QString AppLocalizationsEn::change() const {
  return QStringLiteral("Change");
}
QString AppLocalizationsEn::alert() const {
  return QStringLiteral("Alert");
}
QString AppLocalizationsEn::unableToChangeServer() const {
  return QStringLiteral("Unable to change servers while connected.");
}
QString AppLocalizationsEn::error() const {
  return QStringLiteral("Error");
}
QString AppLocalizationsEn::canNotConnectToServer() const {
  return QStringLiteral("Can not connect to server.");
}
QString AppLocalizationsEn::failCheckConnection() const {
  return QStringLiteral("Fail check connction status.");
}
QString AppLocalizationsEn::close() const {
  return QStringLiteral("Close");
}
QString AppLocalizationsEn::selectServer() const {
  return QStringLiteral("Select Server");
}
QString AppLocalizationsEn::upgrade() const {
  return QStringLiteral("Upgrade");
}
// The version follows "ver." without a space: "1.2.0" gives "Move to ver.1.2.0 download page?".
QString AppLocalizationsEn::updateQuestion(const QString& version) const {
  return QStringLiteral("Move to ver.") + version + QStringLiteral(" download page?");
}
QString AppLocalizationsEn::controllerUnreachable() const {
  return QStringLiteral(
      "Could not reach the VPN service. Check your internet connection and try again.");
}
// Unlike controllerUnreachable, this concerns the chosen server, so it suggests another one
// instead of a look at the internet connection.
QString AppLocalizationsEn::vpnServerNoAnswer() const {
  return QStringLiteral("The VPN server did not answer. Try again or choose another server.");
}
QString AppLocalizationsEn::answerNotUnderstood() const {
  return QStringLiteral(
      "The VPN service sent an answer that could not be understood. Try again later.");
}
QString AppLocalizationsEn::tunnelNotStarted() const {
  return QStringLiteral("The VPN connection could not be started on this computer.");
}
QString AppLocalizationsEn::tunnelNotStopped() const {
  return QStringLiteral("The VPN connection could not be stopped. Try again.");
}
QString AppLocalizationsEn::downloadPageNotOpened() const {
  return QStringLiteral("The download page could not be opened.");
}
QString AppLocalizationsEn::serviceNotRunning() const {
  return QStringLiteral("The VPN service on this computer is not running.");
}
QString AppLocalizationsEn::notAuthorized() const {
  return QStringLiteral("You are not allowed to control the VPN on this computer.");
}
// The check itself failed, so trying again is suggested; notAuthorized is a refusal and offers no
// retry.
QString AppLocalizationsEn::authorityUnavailable() const {
  return QStringLiteral(
      "This computer could not check whether you may control the VPN. Try again in a moment.");
}
QString AppLocalizationsEn::tunnelInUse() const {
  return QStringLiteral("The VPN is in use by another user of this computer.");
}
// Quotes the label from blockWhenDropped word for word so that the user can find the setting;
// change the two together, in Korean as well.
QString AppLocalizationsEn::trafficBlockFailed() const {
  return QStringLiteral(
      "The VPN did not connect: traffic outside the VPN could not be blocked. Try again, or "
      "turn off “Block traffic when the VPN drops” in the settings.");
}

QString AppLocalizationsEn::configNotWritten() const {
  return QStringLiteral("The VPN configuration could not be written on this computer.");
}

// The ellipsis is a single non-ASCII character. Like the curly quotes and the Korean texts, it
// comes out right only if the compiler reads this source as UTF-8.
QString AppLocalizationsEn::reconnecting() const {
  return QStringLiteral("Reconnecting…");
}
QString AppLocalizationsEn::inUseElsewhere() const {
  return QStringLiteral("In use by another user");
}

// "KR-Seoul" gives "Reconnected to KR-Seoul". With a single arg call, a "%1" inside the server
// name would be left as it is.
QString AppLocalizationsEn::reconnectedTo(const QString& server) const {
  return QStringLiteral("Reconnected to %1").arg(server);
}

QString AppLocalizationsEn::blockWhenDropped() const {
  return QStringLiteral("Block traffic when the VPN drops");
}
QString AppLocalizationsEn::allowLocalNetwork() const {
  return QStringLiteral("Allow local network access");
}
// States the price of the choice as well as its use: local name lookups need DNS let through, and
// the block cannot tell local names from others. Keep that warning in both languages.
QString AppLocalizationsEn::allowLocalNetworkHelp() const {
  return QStringLiteral(
      "While traffic is blocked, devices on your local network (printer, file server, router) "
      "stay reachable, and their names can be looked up. A DNS server on your local network can "
      "then answer any name, not only local ones: a firewall cannot filter by name.");
}

QString AppLocalizationsEn::updateAvailable(const QString& version) const {
  return QStringLiteral("Version %1 is available.").arg(version);
}

QString AppLocalizationsEn::settings() const {
  return QStringLiteral("Settings");
}

QString AppLocalizationsEn::launchAtLogin() const {
  return QStringLiteral("Launch at login");
}

QString AppLocalizationsEn::connectOnStart() const {
  return QStringLiteral("Connect on start");
}

QString AppLocalizationsEn::startHidden() const {
  return QStringLiteral("Start hidden in the tray");
}

QString AppLocalizationsEn::language() const {
  return QStringLiteral("Language");
}

QString AppLocalizationsEn::systemLanguage() const {
  return QStringLiteral("System");
}

// Names Shift while closing and Ctrl+Q, so both languages must follow if those shortcuts change.
QString AppLocalizationsEn::noTrayNotice() const {
  return QStringLiteral(
      "No system tray was found, so the window stays open when you close it. To quit, hold Shift "
      "while you close it, or press Ctrl+Q.");
}

QString AppLocalizationsEn::connectedTo(const QString& server) const {
  return QStringLiteral("Connected to %1").arg(server);
}

QString AppLocalizationsEn::notifications() const {
  return QStringLiteral("Notifications");
}

QString AppLocalizationsEn::connectVpn() const {
  return QStringLiteral("Connect");
}

QString AppLocalizationsEn::disconnectVpn() const {
  return QStringLiteral("Disconnect");
}

QString AppLocalizationsEn::back() const {
  return QStringLiteral("Back");
}

QString AppLocalizationsEn::refresh() const {
  return QStringLiteral("Refresh");
}

// With 3 bars the text is "Load 3 of 5", or "Chosen server, load 3 of 5" for the chosen row;
// toLower is there because the load then stands mid-sentence. The 5 is part of the text, so a
// different number of bars means editing both languages.
QString AppLocalizationsEn::serverRowDescription(int bars, bool chosen) const {
  const QString load = QStringLiteral("Load %1 of 5").arg(bars);
  return chosen ? QStringLiteral("Chosen server, ") + load.toLower() : load;
}

// The same English word as close, yet a separate text because Korean uses different words for the
// two.
QString AppLocalizationsEn::closeWindow() const {
  return QStringLiteral("Close");
}

QString AppLocalizationsKo::fetchingServerList() const {
  return QStringLiteral("서버 리스트를 가져오는 중 입니다.");
}
QString AppLocalizationsKo::connecting() const {
  return QStringLiteral("연결중");
}
QString AppLocalizationsKo::vpnConnected() const {
  return QStringLiteral("연결 되었습니다.");
}
QString AppLocalizationsKo::vpnDisconnected() const {
  return QStringLiteral("연결이 해제되었습니다.");
}
QString AppLocalizationsKo::change() const {
  return QStringLiteral("변경하기");
}
QString AppLocalizationsKo::alert() const {
  return QStringLiteral("알림");
}
QString AppLocalizationsKo::unableToChangeServer() const {
  return QStringLiteral("VPN 활성 상태에서 서버를 변경 할 수 없습니다.");
}
QString AppLocalizationsKo::error() const {
  return QStringLiteral("오류");
}
QString AppLocalizationsKo::canNotConnectToServer() const {
  return QStringLiteral("서버에 연결 할 수 없습니다.");
}
QString AppLocalizationsKo::failCheckConnection() const {
  return QStringLiteral("연결 확인 실패.");
}
// Means "OK" rather than "close", as it confirms a message; closeWindow has the literal word.
QString AppLocalizationsKo::close() const {
  return QStringLiteral("확인");
}
QString AppLocalizationsKo::selectServer() const {
  return QStringLiteral("서버선택");
}
QString AppLocalizationsKo::upgrade() const {
  return QStringLiteral("업데이트");
}
// The version comes first because Korean puts the object before the verb. This is why each
// language builds the whole sentence itself instead of filling in shared pieces.
QString AppLocalizationsKo::updateQuestion(const QString& version) const {
  return version + QStringLiteral(" 버전을 다운로드 하시겠습니까?");
}
QString AppLocalizationsKo::controllerUnreachable() const {
  return QStringLiteral(
      "VPN 서비스에 연결할 수 없습니다. 인터넷 연결을 확인한 후 다시 시도해 주세요.");
}
QString AppLocalizationsKo::vpnServerNoAnswer() const {
  return QStringLiteral("VPN 서버가 응답하지 않습니다. 다시 시도하거나 다른 서버를 선택해 주세요.");
}
QString AppLocalizationsKo::answerNotUnderstood() const {
  return QStringLiteral("VPN 서비스의 응답을 이해할 수 없습니다. 잠시 후 다시 시도해 주세요.");
}
QString AppLocalizationsKo::tunnelNotStarted() const {
  return QStringLiteral("이 컴퓨터에서 VPN 연결을 시작할 수 없습니다.");
}
QString AppLocalizationsKo::tunnelNotStopped() const {
  return QStringLiteral("VPN 연결을 해제할 수 없습니다. 다시 시도해 주세요.");
}
QString AppLocalizationsKo::downloadPageNotOpened() const {
  return QStringLiteral("다운로드 페이지를 열 수 없습니다.");
}
QString AppLocalizationsKo::serviceNotRunning() const {
  return QStringLiteral("이 컴퓨터의 VPN 서비스가 실행되고 있지 않습니다.");
}
QString AppLocalizationsKo::notAuthorized() const {
  return QStringLiteral("이 컴퓨터에서 VPN을 제어할 권한이 없습니다.");
}
QString AppLocalizationsKo::authorityUnavailable() const {
  return QStringLiteral(
      "이 컴퓨터가 VPN 제어 권한을 확인하지 못했습니다. 잠시 후 다시 시도하세요.");
}
QString AppLocalizationsKo::tunnelInUse() const {
  return QStringLiteral("이 컴퓨터의 다른 사용자가 VPN을 사용하고 있습니다.");
}
QString AppLocalizationsKo::trafficBlockFailed() const {
  return QStringLiteral(
      "VPN 밖의 트래픽을 차단할 수 없어 연결하지 않았습니다. 다시 시도하거나 설정에서 "
      "“VPN이 끊기면 트래픽 차단”을 끄세요.");
}

QString AppLocalizationsKo::configNotWritten() const {
  return QStringLiteral("이 컴퓨터에 VPN 구성을 기록할 수 없습니다.");
}

QString AppLocalizationsKo::reconnecting() const {
  return QStringLiteral("다시 연결하는 중…");
}
QString AppLocalizationsKo::inUseElsewhere() const {
  return QStringLiteral("다른 사용자가 사용 중");
}

QString AppLocalizationsKo::reconnectedTo(const QString& server) const {
  return QStringLiteral("%1에 다시 연결되었습니다.").arg(server);
}

QString AppLocalizationsKo::blockWhenDropped() const {
  return QStringLiteral("VPN이 끊기면 트래픽 차단");
}
QString AppLocalizationsKo::allowLocalNetwork() const {
  return QStringLiteral("로컬 네트워크 접근 허용");
}
QString AppLocalizationsKo::allowLocalNetworkHelp() const {
  return QStringLiteral(
      "트래픽이 차단된 동안에도 로컬 네트워크의 기기(프린터, 파일 서버, 공유기)에 접근하고 그 "
      "이름을 조회할 수 있습니다. 이때 로컬 네트워크의 DNS 서버는 로컬 이름뿐 아니라 모든 이름에 "
      "응답할 수 있습니다. 방화벽은 이름으로 걸러낼 수 없습니다.");
}

// The doubled particle after the version covers both of its forms, since the right one depends on
// how the version is read aloud.
QString AppLocalizationsKo::updateAvailable(const QString& version) const {
  return QStringLiteral("새 버전 %1을(를) 사용할 수 있습니다.").arg(version);
}

QString AppLocalizationsKo::settings() const {
  return QStringLiteral("설정");
}

QString AppLocalizationsKo::launchAtLogin() const {
  return QStringLiteral("로그인할 때 실행");
}

QString AppLocalizationsKo::connectOnStart() const {
  return QStringLiteral("시작할 때 연결");
}

QString AppLocalizationsKo::startHidden() const {
  return QStringLiteral("트레이에 숨긴 채로 시작");
}

QString AppLocalizationsKo::language() const {
  return QStringLiteral("언어");
}

QString AppLocalizationsKo::systemLanguage() const {
  return QStringLiteral("시스템 설정");
}

QString AppLocalizationsKo::noTrayNotice() const {
  return QStringLiteral(
      "시스템 트레이를 찾지 못해 창을 닫아도 열려 있습니다. 종료하려면 Shift 키를 누른 채 닫거나 "
      "Ctrl+Q를 누르세요.");
}

// The particle after %1 has one form whatever sound the server name ends in, so no doubled form is
// needed, unlike in updateAvailable.
QString AppLocalizationsKo::connectedTo(const QString& server) const {
  return QStringLiteral("%1에 연결되었습니다.").arg(server);
}

// The same word as alert, which Korean uses for both; English tells them apart.
QString AppLocalizationsKo::notifications() const {
  return QStringLiteral("알림");
}

QString AppLocalizationsKo::connectVpn() const {
  return QStringLiteral("연결");
}

QString AppLocalizationsKo::disconnectVpn() const {
  return QStringLiteral("연결 해제");
}

QString AppLocalizationsKo::back() const {
  return QStringLiteral("뒤로");
}

QString AppLocalizationsKo::refresh() const {
  return QStringLiteral("새로 고침");
}

// Korean states the total before the value, so %1 comes after the 5. The script has no letter
// case, so the load is appended without the toLower of the English version.
QString AppLocalizationsKo::serverRowDescription(int bars, bool chosen) const {
  const QString load = QStringLiteral("부하 5단계 중 %1단계").arg(bars);
  return chosen ? QStringLiteral("선택된 서버, ") + load : load;
}

QString AppLocalizationsKo::closeWindow() const {
  return QStringLiteral("닫기");
}

}  // namespace app
