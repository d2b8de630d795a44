#pragma once

#include <QWidget>

#include "app/main/localization.h"
#include "app/main/update_check.h"
#include "app/main/vpn_main_state.h"
#include "app/views/keyboard_focus.h"
#include "app/views/main_page.h"
#include "app/views/message_dialog.h"
#include "app/views/page_stack.h"
#include "app/views/update_dialog.h"

namespace app {

// The application's root view, filling the window: the main screen with its page stack, and the
// dialogs above everything.
class AppView final : public QWidget {
  Q_OBJECT

 public:
  AppView(VPNMainState& state, UpdateCheck& update, const Localization& l10n,
          const QString& assetsPath, PageStack::PageView pageView, QWidget* parent);

  MainPage* mainPage() const { return mainPage_; }
  PageStack* pageStack() const { return stack_; }
  MessageDialog* messageDialog() const { return messages_; }
  UpdateDialog* updateDialog() const { return update_; }
  KeyboardFocus* keyboardFocus() const { return keyboard_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  MainPage* mainPage_;
  PageStack* stack_;
  MessageDialog* messages_;
  UpdateDialog* update_;
  KeyboardFocus* keyboard_ = nullptr;
};

// Loads the faces the window draws with from the assets' "fonts" folder (Pretendard regular and
// bold, Poppins regular; every weight of a family covers the same characters) and makes
// Pretendard the default family (it holds the Korean glyphs, which the machine may not have).
// The other weights ship for the images rendered at build time and are not read.
void LoadApplicationFonts(const QString& assetsPath);

}  // namespace app
