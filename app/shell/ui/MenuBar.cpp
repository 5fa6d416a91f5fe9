#include "app/shell/ui/MenuBar.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "app/shell/core/Menus.h"
#include "app/shell/ui/HandlerGuard.h"

namespace tarvel::shell {

TMenuBar::TMenuBar(QWidget* parent) : QToolBar(parent) {
  // Flat, captions shown, no edge borders.
  setMovable(false);
  setFloatable(false);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setStyleSheet(QStringLiteral("QToolBar { border: none; } QToolButton::menu-indicator { image: none; }"));
}

TMenuBar::~TMenuBar() {
  if (FMenu) FMenu->Unsubscribe(FToken);
  FMenu = nullptr;
}

void TMenuBar::SetMenu(TMenu* value) {
  if (value == FMenu) return;
  if (FMenu) {
    FreeButtons();
    FMenu->Unsubscribe(FToken);
    FToken = 0;
  }
  FMenu = value;
  if (!FMenu) return;
  FToken = FMenu->Subscribe([this](TMenu&, TMenuItem* item, TMenuChange change) {
    MenuChanged(item, change == TMenuChange::Structure, change == TMenuChange::Destroyed);
  });
  SyncButtons();
}

void TMenuBar::SetButtonSize(int width, int height) {
  FButtonWidth = width;
  FButtonHeight = height;
  for (TButton& button : FButtons) button.Button->setMinimumSize(width, height);
}

void TMenuBar::Refresh() {
  TMenu* menu = FMenu;
  SetMenu(nullptr);
  SetMenu(menu);
}

// Buttons and drop-down menus are freed once control is back in the event
// loop: the entry or button being chosen may be the one that changed the
// menu.
void TMenuBar::FreeLastButton() {
  TButton& last = FButtons.back();
  removeAction(last.Holder);
  last.Button->hide();
  last.Button->deleteLater();
  if (last.Drop) last.Drop->deleteLater();
  FButtons.pop_back();
}

void TMenuBar::FreeButtons() {
  while (!FButtons.empty()) FreeLastButton();
  FActions.clear();
}

void TMenuBar::SyncButtons() {
  TMenuItem& root = FMenu->Items();
  // A button per top-level item that has none yet.
  while (ButtonCount() < root.Count()) {
    auto* button = new QToolButton(this);
    try {
      button->setObjectName(QStringLiteral("MenuButton%1").arg(ButtonCount()));
      button->setAutoRaise(true);
      button->setToolButtonStyle(Qt::ToolButtonTextOnly);
      button->setPopupMode(QToolButton::InstantPopup);
      button->setAutoExclusive(false);
      button->setMinimumSize(FButtonWidth, FButtonHeight);
      QAction* holder = addWidget(button);
      FButtons.push_back({button, holder, nullptr, nullptr});
    } catch (...) {
      delete button;
      throw;
    }
  }
  // Buttons past the last item (items freed) go, last first.
  while (ButtonCount() > root.Count()) FreeLastButton();
  FActions.clear();
  for (int i = 0; i < ButtonCount(); ++i) {
    FButtons[i].Item = &root.Items(i);
    ShowItem(FButtons[i]);
    BuildDrop(FButtons[i]);
  }
}

void TMenuBar::ShowItem(TButton& button) {
  const TMenuItem& item = *button.Item;
  button.Button->setText(QString::fromStdString(item.Caption()));
  button.Button->setEnabled(item.Enabled());
  button.Holder->setVisible(item.Visible());
  // The bar hides the button at its next layout; hide it now as well.
  if (isVisible()) button.Button->setVisible(item.Visible());
}

void TMenuBar::BuildDrop(TButton& button) {
  QMenu* old = button.Drop;
  button.Drop = nullptr;
  if (button.Item->Count() > 0) {
    button.Drop = new QMenu(this);
    FillMenu(button.Drop, *button.Item);
  }
  button.Button->setMenu(button.Drop);
  if (!button.Drop) {
    // An item without sub-items is chosen by the button itself.
    TMenuItem* item = button.Item;
    QObject::disconnect(button.Button, &QToolButton::clicked, nullptr, nullptr);
    connect(button.Button, &QToolButton::clicked, this, [item] { RunHandler([item] { item->Click(); }); });
  } else {
    QObject::disconnect(button.Button, &QToolButton::clicked, nullptr, nullptr);
  }
  if (old) old->deleteLater();  // may be the menu whose entry is running now
}

void TMenuBar::FillMenu(QMenu* menu, TMenuItem& parent) {
  for (int i = 0; i < parent.Count(); ++i) {
    TMenuItem& item = parent.Items(i);
    QAction* action = nullptr;
    if (item.IsLine()) {
      action = menu->addSeparator();
    } else if (item.Count() > 0) {
      QMenu* sub = menu->addMenu(QString::fromStdString(item.Caption()));
      FillMenu(sub, item);
      action = sub->menuAction();
    } else {
      action = menu->addAction(QString::fromStdString(item.Caption()));
      TMenuItem* target = &item;
      connect(action, &QAction::triggered, this, [target] { RunHandler([target] { target->Click(); }); });
    }
    action->setObjectName(QString::fromStdString(item.Name()));
    ApplyItem(action, item);
    FActions.emplace_back(&item, action);
  }
}

void TMenuBar::ApplyItem(QAction* action, const TMenuItem& item) {
  if (!item.IsLine()) action->setText(QString::fromStdString(item.Caption()));
  action->setVisible(item.Visible());
  action->setEnabled(item.Enabled());
  action->setCheckable(item.Checked());
  action->setChecked(item.Checked());
}

QMenu* TMenuBar::DropMenu(int index) const { return FButtons.at(index).Drop; }

QAction* TMenuBar::ActionOf(const TMenuItem* item) const {
  for (const auto& [known, action] : FActions)
    if (known == item) return action;
  return nullptr;
}

void TMenuBar::MenuChanged(TMenuItem* item, bool structure, bool destroyed) {
  if (destroyed) {
    FreeButtons();
    FMenu = nullptr;
    FToken = 0;
    return;
  }
  if (structure) {
    SyncButtons();
    return;
  }
  if (!item) return;
  for (TButton& button : FButtons) {
    if (button.Item == item) {
      ShowItem(button);
      return;
    }
  }
  if (QAction* action = ActionOf(item)) {
    // A caption that turns an entry into a separator (or back) changes the
    // kind of entry: rebuild that button's drop-down menu.
    if (action->isSeparator() != item->IsLine()) {
      SyncButtons();
      return;
    }
    ApplyItem(action, *item);
  }
}

}  // namespace tarvel::shell

#include "moc_MenuBar.cpp"
