/*
 * Builds a pop-up menu whose items carry command numbers and send them to the form. The button and
 * Alt+Space open the same menu, and Choose goes through the same items from code. The button lies
 * over the form, so MakeRoom shifts the contents down once and PlaceButton puts it back in the
 * corner.
 */
#include "platform/ui/SystemMenu.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>

#include "platform/ui/Form.h"

namespace tarvel::ui {

TSystemMenu::TSystemMenu(TForm& form) : QObject(&form), FForm(form) {
  setObjectName(QStringLiteral("SystemMenu"));
  FMenu = new QMenu(&form);
  FMenu->setObjectName(QStringLiteral("SystemMenuItems"));
  FButton = new QToolButton(&form);
  FButton->setObjectName(QStringLiteral("SystemMenuButton"));
  FButton->setText(QStringLiteral("\u2261"));
  FButton->setToolTip(QStringLiteral("Menú del sistema"));
  FButton->setFocusPolicy(Qt::NoFocus);
  FButton->setAutoRaise(true);
  FButton->setFixedSize(18, 18);
  FButton->setMenu(FMenu);
  FButton->setPopupMode(QToolButton::InstantPopup);
  auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), &form);
  connect(shortcut, &QShortcut::activated, this,
          [this] { FMenu->popup(FForm.mapToGlobal(QPoint(0, 0))); });
  AppendItem(SC_CLOSE, QStringLiteral("&Cerrar\tAlt+F4"));
  PlaceButton();
}

void TSystemMenu::AppendItem(int command, const QString& text) {
  if (command == 0) {
    AppendSeparator();
    return;
  }
  QAction* action = FMenu->addAction(text);
  // The number is kept on the action too, because Items, HasCommand and Choose read it from there.
  action->setData(command);
  connect(action, &QAction::triggered, this, [this, command] { FForm.SendSysCommand(command); });
}

void TSystemMenu::AppendSeparator() { FMenu->addSeparator(); }

std::vector<TSystemMenu::TItem> TSystemMenu::Items() const {
  std::vector<TItem> items;
  for (QAction* a : FMenu->actions()) {
    items.push_back({a->isSeparator() ? 0 : a->data().toInt(), a->isSeparator() ? QString() : a->text()});
  }
  return items;
}

bool TSystemMenu::HasCommand(int command) const {
  for (QAction* a : FMenu->actions()) {
    if (!a->isSeparator() && a->data().toInt() == command) return true;
  }
  return false;
}

void TSystemMenu::Choose(int command) {
  // With two items of the same command the first one in the menu is triggered. The return keeps
  // the command from being sent a second time below.
  for (QAction* a : FMenu->actions()) {
    if (!a->isSeparator() && a->data().toInt() == command) {
      a->trigger();
      return;
    }
  }
  FForm.SendSysCommand(command);
}

void TSystemMenu::MakeRoom() {
  if (FRoomMade) return;
  // Set before the work, since a second run would move everything down by another strip.
  FRoomMade = true;
  const int strip = FButton->height();
  if (FForm.layout()) {
    QMargins m = FForm.contentsMargins();
    m.setTop(m.top() + strip);
    FForm.setContentsMargins(m);
  } else {
    for (QWidget* w : FForm.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      // Child windows, such as the pop-up menu itself, have positions on the screen and not in the
      // form, so they stay where they are.
      if (w != FButton && !w->isWindow()) w->move(w->x(), w->y() + strip);
    }
    // Equal limits mean a fixed height, which a plain resize could not exceed. The limits must
    // grow as well: a fixed 200 with the strip of 18 becomes a fixed 218.
    if (FForm.minimumHeight() == FForm.maximumHeight()) {
      FForm.setFixedHeight(FForm.height() + strip);
    } else {
      FForm.resize(FForm.width(), FForm.height() + strip);
    }
  }
  PlaceButton();
}

void TSystemMenu::PlaceButton() {
  FButton->move(FForm.width() - FButton->width(), 0);
  // Controls added to the form later would otherwise lie above the button.
  FButton->raise();
}

}  // namespace tarvel::ui

#include "moc_SystemMenu.cpp"
