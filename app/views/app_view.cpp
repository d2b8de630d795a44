/*
 * Builds the root widget from the page stack, the two dialogs and the keyboard handling, and loads
 * the application's fonts. The view has no layout, so each resize passes its size on to the stack
 * by hand. Font trouble is only logged, and the window can still open with another font.
 */
#include "app/views/app_view.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>

#include "app/views/keyboard_focus.h"
#include "app/views/theme.h"
#include "app/views/view_assets.h"

namespace app {

// Sibling widgets stack in order of creation, so the dialogs, made after the page stack, lie above
// it. That order comes from the members' declaration in the class, not from this list.
AppView::AppView(VPNMainState& state, UpdateCheck& update, const Localization& l10n,
                 const QString& assetsPath, PageStack::PageView pageView, QWidget* parent)
    : QWidget(parent),
      mainPage_(new MainPage(state, l10n, assetsPath)),
      stack_(new PageStack(state.pages(), mainPage_, std::move(pageView), this)),
      messages_(new MessageDialog(state, l10n, this)),
      update_(new UpdateDialog(update, this)) {
  setObjectName(QStringLiteral("myApp"));
  keyboard_ = new KeyboardFocus(parent != nullptr ? parent : this);
}

void AppView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  stack_->setGeometry(rect());
}

void LoadApplicationFonts(const QString& assetsPath) {
  // Each face read costs start time and memory (Pretendard's are 1.5 MB each): only these.
  const QDir fonts(assetsPath + QStringLiteral("/fonts"));
  for (const QString& file :
       {QStringLiteral("Pretendard-Regular.otf"), QStringLiteral("Pretendard-Bold.otf"),
        QStringLiteral("Poppins-Regular.ttf")}) {
    if (QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0) {
      qCWarning(lcViews).noquote() << "cannot read the font" << fonts.filePath(file);
    }
  }
  const Theme& theme = Theme::get();
  // Qt would quietly substitute another font for an unknown family; the check leaves the default
  // font alone and logs the lack instead.
  if (QFontDatabase::hasFamily(theme.defaultFamily)) {
    QApplication::setFont(theme.font(14));
  } else {
    qCWarning(lcViews).noquote() << "no font family" << theme.defaultFamily;
  }
}

}  // namespace app
