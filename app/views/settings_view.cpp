/*
 * Shows the settings as labelled switches and language choices and hands the user's changes to
 * page_. A toggle or click calls a setter there, and page_'s changed signal runs showChoices,
 * which puts the stored values back into the controls. showTexts fills in the current language and
 * then lays the page out again. Labels, switches and names are matched by index, so the
 * constructor and showTexts have to keep to one order. Without a page_ the optional switches are
 * left out and the others change nothing.
 */
#include "app/views/settings_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

#include "app/main/screen_log.h"
#include "app/views/keyboard_focus.h"
#include "app/views/theme.h"

namespace app {
namespace {

constexpr int kSideMargin = 24;
constexpr int kRowHeight = 52;
constexpr int kChoiceHeight = 40;
constexpr int kChoiceSpacing = 8;

// One of the language choices: a rounded field, outlined in the selection colour when chosen.
class ChoiceButton final : public QAbstractButton {
 public:
  explicit ChoiceButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    // Qt treats the auto-exclusive buttons of one parent as a group: checking one unchecks the
    // others, and a click on the checked one leaves it checked.
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    KeyboardFocus::Take(*this);
    setFont(Theme::get().font(14));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = Theme::get();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel in leaves room for the outer half, 0.75, of the 1.5 wide outline. A 40 high button
    // gives a field of 38 and round ends of radius 19.
    const QRectF field = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(isChecked() ? QPen(theme.selection, 1.5) : Qt::NoPen);
    painter.setBrush(isChecked() ? theme.background : theme.listRow);
    painter.drawRoundedRect(field, field.height() / 2, field.height() / 2);
    painter.setPen(isChecked() ? theme.selection : theme.listText);
    painter.drawText(field, Qt::AlignCenter, text());
  }
};

// The language choices in their order on the page.
constexpr UserSettings::Language kLanguages[] = {UserSettings::Language::kSystem,
                                                 UserSettings::Language::kEnglish,
                                                 UserSettings::Language::kKorean};

}  // namespace

SettingsView::SettingsView(SettingsState* page, Navigator& navigator, const Localization& l10n,
                           QWidget* parent)
    : PageFrame(navigator, parent), page_(page), l10n_(l10n), languageLabel_(new QLabel(this)) {
  const Theme& theme = Theme::get();
  setObjectName(QStringLiteral("settingsView"));
  titleLabel().setObjectName(QStringLiteral("settingsTitle"));
  languageLabel_->setFont(theme.font(15));

  // A switch that is not offered is not made; showTexts and showChoices tell by its null pointer
  // to pass over it.
  if (page_ && page_->offersLaunchAtLogin()) {
    launchAtLogin_ = addSwitch(QStringLiteral("launchAtLogin"));
    connect(launchAtLogin_, &QAbstractButton::toggled, this, [this](bool on) {
      if (page_ && on != page_->launchAtLogin()) {
        page_->setLaunchAtLogin(on);
      }
    });
  }
  connectOnStart_ = addSwitch(QStringLiteral("connectOnStart"));
  connect(connectOnStart_, &QAbstractButton::toggled, this, [this](bool on) {
    if (page_) {
      page_->setConnectOnStart(on);
    }
  });
  startHidden_ = addSwitch(QStringLiteral("startHidden"));
  connect(startHidden_, &QAbstractButton::toggled, this, [this](bool on) {
    if (page_) {
      page_->setStartHidden(on);
    }
  });
  if (page_ && page_->offersTrafficBlock()) {
    blockWhenDropped_ = addSwitch(QStringLiteral("blockWhenDropped"));
    connect(blockWhenDropped_, &QAbstractButton::toggled, this, [this](bool on) {
      if (page_) {
        page_->setBlockWhenDropped(on);
      }
    });
    allowLocalNetwork_ = addSwitch(QStringLiteral("allowLocalNetwork"));
    connect(allowLocalNetwork_, &QAbstractButton::toggled, this, [this](bool on) {
      if (page_) {
        page_->setAllowLocalNetwork(on);
      }
    });
  }
  if (page_ && page_->offersNotifications()) {
    notifications_ = addSwitch(QStringLiteral("notifications"));
    connect(notifications_, &QAbstractButton::toggled, this, [this](bool on) {
      if (page_) {
        page_->setNotifications(on);
      }
    });
  }
  // The buttons are appended in the order of kLanguages, and later matched by index to that array
  // and to the names in showTexts. Another language needs an entry in both.
  for (const UserSettings::Language language : kLanguages) {
    auto* choice = new ChoiceButton(this);
    choice->setObjectName(QStringLiteral("language_") + UserSettings::LanguageName(language));
    // Uses clicked, not toggled: setChecked in showChoices does not send clicked, and neither does
    // a choice that loses its mark to another.
    connect(choice, &QAbstractButton::clicked, this, [this, language] {
      if (page_ && page_->language() != language) {
        page_->setLanguage(language);
      }
    });
    languages_.append(choice);
  }

  connect(&l10n, &Localization::languageChanged, this, &SettingsView::showTexts);
  if (page_) {
    connect(page_, &SettingsState::changed, this, &SettingsView::showChoices);
  }
  // Run once by hand, after every control exists, since the signals report only later changes.
  showTexts();
  showChoices();
  // Runs from the event loop once the constructor is done; with this as its context, it is dropped
  // if the view is gone by then.
  QTimer::singleShot(0, this, [] { LogScreen(QStringLiteral("page: settings")); });
}

SettingsView::~SettingsView() {
  LogScreen(QStringLiteral("page: settings closed"));
  // The view ends its page_ as well. deleteLater leaves the deletion to the event loop, so a call
  // of page_ still under way can finish first.
  if (page_) {
    page_->deleteLater();
  }
}

// Appends the label and the switch together, so both lists share one index, and the order of the
// calls is the order of the rows from the top.
ToggleSwitch* SettingsView::addSwitch(const QString& name) {
  auto* label = new QLabel(this);
  label->setFont(Theme::get().font(15));
  auto* toggle = new ToggleSwitch(this);
  toggle->setObjectName(name);
  label->setBuddy(toggle);
  labels_.append(label);
  switches_.append(toggle);
  return toggle;
}

void SettingsView::showTexts() {
  const AppLocalizations& texts = l10n_.texts();
  titleLabel().setText(texts.settings());
  backButton()->setAccessibleName(texts.back());
  // Built under the same conditions and in the same order as the addSwitch calls. With
  // notifications as the only optional switch, indices 0 to 2 are connectOnStart, startHidden and
  // notifications. A switch added without its name here would make names[i] read past the end.
  QStringList names;
  if (launchAtLogin_ != nullptr) {
    names << texts.launchAtLogin();
  }
  names << texts.connectOnStart() << texts.startHidden();
  if (blockWhenDropped_ != nullptr) {
    names << texts.blockWhenDropped() << texts.allowLocalNetwork();
  }
  if (notifications_ != nullptr) {
    names << texts.notifications();
  }
  for (qsizetype i = 0; i < labels_.size(); ++i) {
    labels_[i]->setText(names[i]);
    switches_[i]->setAccessibleName(names[i]);
  }
  if (allowLocalNetwork_ != nullptr) {
    // What the choice opens, the name lookups included, where the user asks about it.
    const QString help = texts.allowLocalNetworkHelp();
    allowLocalNetwork_->setToolTip(help);
    allowLocalNetwork_->setAccessibleDescription(help);
    labels_[switches_.indexOf(allowLocalNetwork_)]->setToolTip(help);
  }
  languageLabel_->setText(texts.language());
  // Only the first choice is translated; the other two are written in their own language, so they
  // can be found whatever language is showing.
  const QStringList choices{texts.systemLanguage(), QStringLiteral("English"),
                            QStringLiteral("한국어")};
  for (qsizetype i = 0; i < languages_.size(); ++i) {
    languages_[i]->setText(choices[i]);
    languages_[i]->setAccessibleName(texts.language() + QLatin1Char(' ') + choices[i]);
  }
  // New texts change the labels' size hints, which the layout is made from.
  placeChildren();
}

void SettingsView::showChoices() {
  if (!page_) {
    return;
  }
  const auto show = [](ToggleSwitch* toggle, bool on) {
    if (toggle != nullptr && toggle->isChecked() != on) {
      // setChecked sends toggled, and its handler would write the value just read back to page_.
      const QSignalBlocker quiet(toggle);
      toggle->setChecked(on);
    }
  };
  show(launchAtLogin_, page_->launchAtLogin());
  show(connectOnStart_, page_->connectOnStart());
  show(startHidden_, page_->startHidden());
  show(blockWhenDropped_, page_->blockWhenDropped());
  show(allowLocalNetwork_, page_->allowLocalNetwork());
  if (allowLocalNetwork_ != nullptr) {
    // The choice can be changed only while the block is on; when disabled it still shows its
    // stored value.
    allowLocalNetwork_->setEnabled(page_->blockWhenDropped());
    labels_[switches_.indexOf(allowLocalNetwork_)]->setEnabled(page_->blockWhenDropped());
  }
  show(notifications_, page_->notifications());
  for (qsizetype i = 0; i < languages_.size(); ++i) {
    // Qt ignores unchecking the marked button of an exclusive group, so the mark moves when the
    // new one is checked. From the first choice to the third, index 0 ignores false, then index 2
    // takes true and unchecks it.
    languages_[i]->setChecked(kLanguages[i] == page_->language());
  }
}

void SettingsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeChildren();
}

void SettingsView::placeChildren() {
  placeTopBar();

  int top = kTopBarHeight + 8;
  for (qsizetype i = 0; i < labels_.size(); ++i) {
    ToggleSwitch* toggle = switches_[i];
    // Switch and label are both centred on this line: 26 below the top of the first row, and 52
    // further down for each row after it.
    const int middle = top + kRowHeight / 2;
    toggle->move(width() - kSideMargin - toggle->width(), middle - toggle->height() / 2);
    const QSize label = labels_[i]->sizeHint();
    labels_[i]->setGeometry(kSideMargin, middle - label.height() / 2,
                            toggle->x() - kSideMargin - 12, label.height());
    top += kRowHeight;
  }
  const QSize label = languageLabel_->sizeHint();
  languageLabel_->setGeometry(kSideMargin, top + (kRowHeight - label.height()) / 2,
                              width() - 2 * kSideMargin, label.height());
  top += kRowHeight;
  const int count = static_cast<int>(languages_.size());
  // Whole-number division: a width of 360 gives (360 - 48 - 16) / 3 = 98, and the 2 pixels left
  // over stay free at the right. The count is never zero, as kLanguages has fixed entries.
  const int choiceWidth = (width() - 2 * kSideMargin - (count - 1) * kChoiceSpacing) / count;
  for (int i = 0; i < count; ++i) {
    languages_[i]->setGeometry(kSideMargin + i * (choiceWidth + kChoiceSpacing), top, choiceWidth,
                               kChoiceHeight);
  }
}

}  // namespace app
