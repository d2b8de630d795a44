#pragma once

#include <QPointer>

#include "app/main/update_check.h"
#include "app/views/dialog_layer.h"

namespace app {

// Offers a newer version's download page while the update check offers it: "Yes" opens the
// page, "No" or a click beside the dialog declines. The buttons read "Yes" and "No" in every
// language.
class UpdateDialog final : public DialogLayer {
  Q_OBJECT

 public:
  UpdateDialog(UpdateCheck& check, QWidget* parent);

  DialogButton* yesButton() const { return yes_; }
  DialogButton* noButton() const { return no_; }

 private:
  void follow();

  QPointer<UpdateCheck> check_;
  DialogButton* yes_;
  DialogButton* no_;
};

}  // namespace app
