#include "app/main/app_window.h"

namespace app {

void AppWindow::show() {
  if (frame_) {
    frame_->Show();
  }
}

void AppWindow::hide() {
  if (frame_) {
    frame_->Hide();
  }
}

void AppWindow::close() {
  if (frame_) {
    frame_->Close();
  }
}

void AppWindow::startSystemMove() {
  if (frame_) {
    frame_->StartSystemMove();
  }
}

}  // namespace app
