/*
 * Compares the installed version with the one the controller announces and holds at most one
 * offer, which the user accepts or declines. The check ends without a signal when the fetch fails
 * with a caught failure, a version does not parse, or the installed one is not older. Both answers
 * end the offer through the same step, and accepting then launches the page.
 */
#include "app/main/update_check.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QStringList>

#include "app/failures.h"
#include "app/main/flow_launcher.h"
#include "engine/qt/url_launcher.h"

Q_LOGGING_CATEGORY(lcUpdate, "tarvoneth.app.update")

namespace app {

std::optional<std::vector<unsigned long long>> ParseVersion(const QString& version) {
  std::vector<unsigned long long> parts;
  for (const QString& part : version.split(QLatin1Char('.'))) {
    bool ok = false;
    const unsigned long long number = part.toULongLong(&ok, 10);
    // The first-digit test refuses what the conversion alone may let through, such as a leading
    // space or "+". An empty part ("1..2") or a number too large for 64 bits refuses the whole
    // version.
    if (!ok || part.isEmpty() || !part.front().isDigit()) {
      return std::nullopt;
    }
    parts.push_back(number);
  }
  return parts;
}

int CompareVersions(const std::vector<unsigned long long>& a,
                    const std::vector<unsigned long long>& b) {
  // Numbers decide, not text: 1.9 against 1.10 differs at index 1, where 9 < 10 gives -1; 1.2
  // against 1.2.0 gives 0.
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const unsigned long long x = i < a.size() ? a[i] : 0;
    const unsigned long long y = i < b.size() ? b[i] : 0;
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return 0;
}

UpdateCheck::UpdateCheck(ControllerClient controller, std::function<QString()> installedVersion,
                         std::function<bool(const QString&)> launchUrl, const Localization* l10n,
                         QObject* parent)
    : QObject(parent),
      controller_(std::move(controller)),
      installedVersion_(std::move(installedVersion)),
      launchUrl_(std::move(launchUrl)),
      l10n_(l10n) {}

QCoro::Task<> UpdateCheck::checkWindowsUpdate() {
  QPointer<UpdateCheck> self(this);
  const QString installed = installedVersion_ ? installedVersion_() : QString();
  std::optional<VersionInfo> announced;
  try {
    announced = co_await controller_.fetchVersion();
  } catch (const RecoverableFailure& failure) {
    qCDebug(lcUpdate).noquote() << "update check:" << failure.text();
    co_return;
  } catch (const ShapeFailure& failure) {
    qCDebug(lcUpdate).noquote() << "update check:" << failure.text();
    co_return;
  }
  // The object may be destroyed during the await, so no member is touched before this test.
  if (!self || !announced) {
    co_return;
  }
  const auto server = ParseVersion(announced->version);
  const auto mine = ParseVersion(installed);
  if (!server || !mine) {
    co_return;
  }
  qCDebug(lcUpdate).noquote() << QStringLiteral("current version ") +
                                     QString(installed).remove(QLatin1Char('.')) +
                                     QStringLiteral(", server ") +
                                     QString(announced->version).remove(QLatin1Char('.'));
  if (CompareVersions(*mine, *server) < 0) {
    // An offer whose page the launcher would refuse could never be taken.
    if (!engine::qt::IsLaunchableUrl(announced->downloadUrl)) {
      qCDebug(lcUpdate).noquote() << QStringLiteral("update not offered: no web page: ") +
                                         announced->downloadUrl;
      co_return;
    }
    // Both fields are set before the signal, as directly connected slots read them while it is
    // emitted.
    version_ = announced->version;
    downloadUrl_ = announced->downloadUrl;
    offered_ = true;
    emit offerChanged();
  }
}

void UpdateCheck::accept() {
  // Copied first, because slots run by the signal in decline() come before the launch.
  const QString url = downloadUrl_;
  decline();
  // The launcher opens web pages only; anything else in the answer is never launched.
  if (!launchUrl_ || !launchUrl_(url)) {
    qCDebug(lcUpdate).noquote() << QStringLiteral("Could not launch ") + url;
    emit launchFailed();
  }
}

void UpdateCheck::decline() {
  // A repeated call emits nothing.
  if (offered_) {
    offered_ = false;
    emit offerChanged();
  }
}

}  // namespace app
