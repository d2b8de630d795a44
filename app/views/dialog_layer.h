#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/views/dialog_button.h"

namespace app {

// A modal dialog above the whole window: the surround dimmed, a white card of 300 in the middle
// with a title, a text and a row of buttons at its right. A click on the dimmed surround (or
// Escape) reports `outsideClicked` and does nothing else; the owner decides what closes. By
// keyboard it is modal too: it takes the focus when it opens (its first button), Tab goes round
// its buttons only, and what had the focus beneath gets it back when it closes.
class DialogLayer : public QWidget {
  Q_OBJECT

 public:
  explicit DialogLayer(QWidget* parent);

  // Shows the dialog over its parent (a dialog already open stays open).
  void open();
  void close();
  bool isOpen() const { return isVisible(); }

  QString title() const { return title_->text(); }
  QString message() const { return message_->text(); }
  QList<DialogButton*> buttons() const { return buttons_; }
  // The card's place over the window.
  QRect cardRect() const;

 signals:
  void outsideClicked();

 protected:
  void setTexts(const QString& title, const QString& message);
  DialogButton* addButton(DialogButton::Look look, const QString& text);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void place();

  QLabel* title_;
  QLabel* message_;
  QList<DialogButton*> buttons_;
  QPointer<QWidget> focusBeneath_;
};

}  // namespace app
