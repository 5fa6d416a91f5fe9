#pragma once
// Driving the list windows (TQuenzInfoGroupForm) in tests as a user does:
// made by the class name the registry makes them under, rows chosen in the
// list, detail actions chosen from the "Detalle" menu.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/records/ui/QuenzInfoGroupForm.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

namespace tarvel::records::testing {

// The list window of the row ClassName, owned by Owner.
inline ui::TFormPtr<TQuenzInfoGroupForm> MakeList(const char* ClassName, QWidget* Owner = nullptr) {
  return ui::TFormPtr<TQuenzInfoGroupForm>(ui::TForm::Create<TQuenzInfoGroupForm>(Owner, ListWindowRow(ClassName)));
}

// W as the list window of class ClassName, nullptr when it is another.
inline TQuenzInfoGroupForm* ListOf(QWidget& W, const char* ClassName) {
  auto* list = qobject_cast<TQuenzInfoGroupForm*>(&W);
  return list != nullptr && std::string(list->ClassName()) == ClassName ? list : nullptr;
}

// The detail menu's item Tag, nullptr when the layout offers none.
inline QAction* DetailItem(TQuenzInfoForm& F, int Tag) {
  for (QAction* a : F.ToolMenu->actions())
    if (ui::TagOf(a) == Tag) return a;
  return nullptr;
}

// Chooses the detail menu's item Tag of a shown window, as a click on it
// in the "Detalle" menu does. REQUIRES: the layout offers it.
inline void ChooseDetail(TQuenzInfoForm& F, int Tag) {
  QAction* item = DetailItem(F, Tag);
  if (item == nullptr) throw std::logic_error("no detail item " + std::to_string(Tag));
  item->trigger();
}

// Runs the detail action Tag: the menu item's choice when the layout
// offers it; otherwise (a Tag no menu item can choose) the window's
// handler gets the Tag as the item of a user's own layout would give it.
inline void RunDetail(TQuenzInfoForm& F, int Tag) {
  if (DetailItem(F, Tag) != nullptr) {
    ChooseDetail(F, Tag);
    return;
  }
  QAction own;
  ui::SetTag(&own, Tag);
  F.ItemsButtonClick(&own);
}

// Enter in the search box of the shown window F, with the text the box
// holds: the window's search, as a user starts it.
inline void PressSearchEnter(TQuenzInfoForm& F) {
  auto* box = F.findChild<QComboBox*>(QStringLiteral("TextSearch"));
  if (box == nullptr) throw std::logic_error("no search box");
  F.activateWindow();
  if (!QTest::qWaitForWindowActive(&F)) throw std::logic_error("the window is not active");
  box->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : box, Qt::Key_Return);
}

// Types Text over the search box of the shown window F and presses Enter.
inline void SearchByEnter(TQuenzInfoForm& F, const QString& Text) {
  auto* box = F.findChild<QComboBox*>(QStringLiteral("TextSearch"));
  if (box == nullptr) throw std::logic_error("no search box");
  box->setEditText(Text);
  PressSearchEnter(F);
}

// The keys of the rows listed.
inline std::vector<std::string> ListedKeys(TQuenzInfoForm& F) {
  std::vector<std::string> keys;
  for (const std::string& k : F.RowKeys)
    if (!k.empty()) keys.push_back(k);
  return keys;
}

// Makes the row of Key the list's current row; false when none is listed.
inline bool SelectRow(TQuenzInfoForm& F, const std::string& Key) {
  for (int i = 0; i < static_cast<int>(F.RowKeys.size()); ++i)
    if (F.RowKeys[i] == Key) {
      F.ListItems->setCurrentRow(i);
      return true;
    }
  return false;
}

// Chooses the row of Key as a user does from the keyboard: Enter in the
// list on that row (the window's choice).
inline bool ChooseRow(TQuenzInfoForm& F, const std::string& Key) {
  if (!SelectRow(F, Key)) return false;
  F.activateWindow();
  if (!QTest::qWaitForWindowActive(&F)) return false;
  F.ListItems->setFocus();
  QTest::keyClick(F.ListItems, Qt::Key_Return);
  return true;
}

}  // namespace tarvel::records::testing
