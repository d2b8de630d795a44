#pragma once

#include <QPointer>

#include "app/main/localization.h"
#include "app/main/vpn_main_state.h"
#include "app/views/dialog_layer.h"

namespace app {

// The main state's dialogs: the last of its stack is shown, with one "Close" button. The button
// takes the state's action for it (ending the program for a dialog that says so); a click beside
// the dialog closes it without that. Either takes it off the stack and the next one, if any,
// shows.
class MessageDialog final : public DialogLayer {
  Q_OBJECT

 public:
  MessageDialog(VPNMainState& state, const Localization& l10n, QWidget* parent);

  DialogButton* button() const { return button_; }

 private:
  void follow();
  void dismiss();

  QPointer<VPNMainState> state_;
  DialogButton* button_;
  QString logged_;
};

}  // namespace app
