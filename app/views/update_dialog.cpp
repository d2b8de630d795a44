/*
 * Keeps the dialog in step with the update check. The buttons and outside clicks only report the
 * answer to the check; the dialog opens and closes in follow(), on offerChanged.
 */
#include "app/views/update_dialog.h"

#include "app/main/screen_log.h"

namespace app {

UpdateDialog::UpdateDialog(UpdateCheck& check, QWidget* parent)
    : DialogLayer(parent),
      check_(&check),
      yes_(addButton(DialogButton::Look::kPlain, QStringLiteral("Yes"))),
      no_(addButton(DialogButton::Look::kPlain, QStringLiteral("No"))) {
  setObjectName(QStringLiteral("updateDialog"));
  yes_->setObjectName(QStringLiteral("updateYes"));
  no_->setObjectName(QStringLiteral("updateNo"));
  connect(yes_, &QAbstractButton::clicked, &check, &UpdateCheck::accept);
  connect(no_, &QAbstractButton::clicked, &check, &UpdateCheck::decline);
  connect(this, &DialogLayer::outsideClicked, &check, &UpdateCheck::decline);
  connect(&check, &UpdateCheck::offerChanged, this, &UpdateDialog::follow);
  // Picks up an offer made before the connection above.
  follow();
}

void UpdateDialog::follow() {
  // A check that has been destroyed counts as no offer.
  if (!check_ || !check_->offered()) {
    close();
    return;
  }
  setTexts(check_->title(), check_->question());
  // An offer that changes while the dialog is open only renews the texts, without a second log
  // line.
  if (!isOpen()) {
    open();
    LogScreen(QStringLiteral("update dialog: ") + check_->title());
  }
}

}  // namespace app
