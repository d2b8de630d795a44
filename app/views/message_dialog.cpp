#include "app/views/message_dialog.h"

#include <QTimer>

#include "app/main/screen_log.h"

namespace app {

MessageDialog::MessageDialog(VPNMainState& state, const Localization& l10n, QWidget* parent)
    : DialogLayer(parent),
      state_(&state),
      button_(addButton(DialogButton::Look::kAccent, l10n.close())) {
  setObjectName(QStringLiteral("messageDialog"));
  button_->setObjectName(QStringLiteral("dialogButton"));
  connect(button_, &QAbstractButton::clicked, &state, &VPNMainState::pressDialogButton);
  connect(this, &DialogLayer::outsideClicked, this, &MessageDialog::dismiss);
  connect(&l10n, &Localization::languageChanged, button_,
          [button = button_, &l10n] { button->setText(l10n.close()); });
  // One update for a change: a dialog replaced by the next one shows without closing between.
  connect(&state, &VPNMainState::dialogsChanged, this, &MessageDialog::follow,
          Qt::QueuedConnection);
  QTimer::singleShot(0, this, &MessageDialog::follow);
}

void MessageDialog::follow() {
  const auto top = state_ ? state_->topDialog() : std::nullopt;
  if (!top) {
    if (isOpen()) {
      close();
      logged_.clear();
      LogScreen(QStringLiteral("dialog closed"));
    }
    return;
  }
  setTexts(top->title, top->message);
  if (!isOpen()) {
    open();
  }
  const QString shown = top->title + QStringLiteral(" | ") + top->message;
  if (shown != logged_) {
    logged_ = shown;
    LogScreen(QStringLiteral("dialog: ") + shown);
  }
}

void MessageDialog::dismiss() {
  // Closed first, as the user sees it; then taken off the stack, which may show the next one.
  close();
  logged_.clear();
  LogScreen(QStringLiteral("dialog closed"));
  if (state_ && state_->topDialog()) {
    state_->dismissDialog();
  }
}

}  // namespace app
