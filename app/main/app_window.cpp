/*
 * Passes window requests on to the frame through a QPointer, which becomes null once the frame is
 * destroyed, so later requests skip it.
 */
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
  // Emitted first, and even when the frame is already gone.
  emit closing();
  if (frame_) {
    frame_->Close();
  }
}

void AppWindow::minimize() {
  if (frame_) {
    frame_->Minimize();
  }
}

void AppWindow::dismiss(bool quit) {
  if (quit) {
    close();
  } else if (hasTray_) {
    hide();
  } else {
    emit keptOpen();
  }
}

void AppWindow::startSystemMove() {
  if (frame_) {
    frame_->StartSystemMove();
  }
}

}  // namespace app
