#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "app/l10n/app_localizations.h"

namespace app {

// The current language's texts for the views: one getter per message key. The language starts
// as the user's choice or, for "System", the system's preferred one (English unless Korean is
// preferred), and can change while the window runs: the views show the new texts at once.
class Localization final : public QObject {
  Q_OBJECT

 public:
  explicit Localization(const QString& language, QObject* parent = nullptr);

  QString language() const { return language_; }
  QString fetchingServerList() const { return texts_->fetchingServerList(); }
  QString connecting() const { return texts_->connecting(); }
  QString vpnConnected() const { return texts_->vpnConnected(); }
  QString vpnDisconnected() const { return texts_->vpnDisconnected(); }
  QString change() const { return texts_->change(); }
  QString alert() const { return texts_->alert(); }
  QString unableToChangeServer() const { return texts_->unableToChangeServer(); }
  QString error() const { return texts_->error(); }
  QString canNotConnectToServer() const { return texts_->canNotConnectToServer(); }
  QString failCheckConnection() const { return texts_->failCheckConnection(); }
  QString close() const { return texts_->close(); }
  QString selectServer() const { return texts_->selectServer(); }
  QString upgrade() const { return texts_->upgrade(); }
  QString updateQuestion(const QString& version) const { return texts_->updateQuestion(version); }

  const AppLocalizations& texts() const { return *texts_; }

  // Switches to another supported language ("en", "ko"); nothing happens for the current one.
  void setLanguage(const QString& language);

 signals:
  void languageChanged();

 private:
  QString language_;
  std::unique_ptr<AppLocalizations> texts_;
};

}  // namespace app
