#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/controller_client.h"
#include "app/main/localization.h"

namespace app {

// A version as dot-separated decimal numbers ("1.10.0" -> 1, 10, 0); nothing when any part is
// not a decimal number ("1.2.0-beta").
std::optional<std::vector<unsigned long long>> ParseVersion(const QString& version);
// Compares part by part, a missing part counting as 0: negative, zero or positive.
int CompareVersions(const std::vector<unsigned long long>& a,
                    const std::vector<unsigned long long>& b);

// Once at start: asks the controller for the current client version and, when it is newer
// than the installed one, offers its download page, but only a web page (http or https) that the
// launcher will open. No failure of the check is shown; a page that fails to open after "Yes" is.
class UpdateCheck final : public QObject {
  Q_OBJECT

 public:
  UpdateCheck(ControllerClient controller, std::function<QString()> installedVersion,
              std::function<bool(const QString&)> launchUrl, const Localization* l10n,
              QObject* parent = nullptr);

  QCoro::Task<> checkWindowsUpdate();
  // "Yes": opens the download page (only an http or https one) and closes the dialog at once.
  void accept();
  // "No", or a click beside the dialog.
  void decline();

  bool offered() const { return offered_; }
  QString title() const { return l10n_->upgrade(); }
  QString question() const { return l10n_->updateQuestion(version_); }
  const QString& downloadUrl() const { return downloadUrl_; }
  // The version on offer.
  const QString& version() const { return version_; }

 signals:
  void offerChanged();
  // "Yes" was pressed and the download page did not open.
  void launchFailed();

 private:
  ControllerClient controller_;
  std::function<QString()> installedVersion_;
  std::function<bool(const QString&)> launchUrl_;
  const Localization* l10n_;
  bool offered_ = false;
  QString version_;
  QString downloadUrl_;
};

}  // namespace app
